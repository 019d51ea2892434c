/*
 * Plays the gauge's end of a packet transfer. start() clears the previous transfer's state and
 * queues the ready byte, feed() cuts the byte stream into packets and has each one checked and
 * answered, and tick() releases delayed answers and gives up on stalled fragments. Output collects
 * in out_ or, when it must wait, in timed_, and is written once the mutex is released. Switches
 * and results share that mutex, so another thread can read them during a transfer; start() must
 * come before the first feed().
 */
#include "simulator/xmodem_receiver.h"

#include <algorithm>

namespace {

// The gauge's view of the framing, written out here on its own rather than
// borrowed from the sender, so that the two sides check each other.
constexpr std::uint8_t START = 0x01;
constexpr std::uint8_t ACK_BYTE = 0x06;
constexpr std::uint8_t NAK_BYTE = 0x15;
constexpr std::uint8_t EOT_BYTE = 0x04;
constexpr std::uint8_t FILL = 0x1A;
// Packet layout: byte 0 start, 1-2 block number, 3 operation, 4-7 offset, 8-39 data, 40-62 zero
// filler, 63 checksum. Multi-byte fields are big-endian.
constexpr int PACKET = 64;
constexpr int DATA_AT = 8;
constexpr int DATA_BYTES = 32;

// The sender writes a packet in one go; a fragment that stays incomplete this
// long is a short packet, reported well before the sender's 50 ms answer wait
// runs out.
constexpr auto SHORT_PACKET_AFTER = std::chrono::milliseconds(25);

// Goes through an unsigned type because char may be signed: a raw 0xFF could widen to -1 and spoil
// the checksum and the shifted fields.
std::uint8_t at(const QByteArray& bytes, int i) {
    return static_cast<std::uint8_t>(bytes.at(i));
}

QString hex(unsigned value, int digits) {
    return QStringLiteral("0x%1").arg(value, digits, 16, QLatin1Char('0'));
}

} // namespace

// start() copies this value and the expected offset into the transfer's own state, so a change
// made during a transfer counts from the next one.
void XmodemReceiver::set_expected_operation(std::optional<std::uint8_t> operation_type) {
    std::lock_guard lock(mutex_);
    expected_operation_ = operation_type;
}
void XmodemReceiver::set_expected_offset(std::optional<std::uint32_t> address_offset) {
    std::lock_guard lock(mutex_);
    expected_offset_ = address_offset;
}
// Not copied at start: feed() reads it when EOT arrives, and image() on each call.
void XmodemReceiver::set_expected_length(std::optional<qint64> length) {
    std::lock_guard lock(mutex_);
    expected_length_ = length;
}
void XmodemReceiver::set_send_ready(bool send) {
    std::lock_guard lock(mutex_);
    send_ready_ = send;
}
void XmodemReceiver::set_ready_delay_ms(int delay_ms) {
    std::lock_guard lock(mutex_);
    ready_delay_ms_ = delay_ms;
}
void XmodemReceiver::set_stray_before_ready(const QByteArray& bytes) {
    std::lock_guard lock(mutex_);
    stray_before_ready_ = bytes;
}
void XmodemReceiver::set_nak_all(bool nak_all) {
    std::lock_guard lock(mutex_);
    nak_all_ = nak_all;
}
void XmodemReceiver::set_silent_after_ready(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}
// start() turns the count into the transfer's budget of late ACKs, and a delay of 0 makes that
// budget 0.
void XmodemReceiver::set_late_ack(int delay_ms, int count) {
    std::lock_guard lock(mutex_);
    late_ack_ms_ = delay_ms;
    late_ack_count_ = count;
}
void XmodemReceiver::set_fail_block(std::optional<qint64> index) {
    std::lock_guard lock(mutex_);
    fail_block_ = index;
}

void XmodemReceiver::set_late_ack_every(int every, int delay_ms) {
    std::lock_guard lock(mutex_);
    late_every_ = every;
    late_every_ms_ = delay_ms;
}
void XmodemReceiver::set_stray_after_ack(int every, const QByteArray& bytes) {
    std::lock_guard lock(mutex_);
    stray_every_ = every;
    stray_bytes_ = bytes;
}
void XmodemReceiver::set_line_after_block(std::optional<qint64> index, const QByteArray& line) {
    std::lock_guard lock(mutex_);
    line_after_block_ = index;
    line_after_ = line;
}

void XmodemReceiver::start(const QString& command_type, GaugeWire& wire) {
    {
        std::lock_guard lock(mutex_);
        started_ = true;
        finished_ = false;
        command_ = command_type;
        buffer_.clear();
        partial_since_.reset();
        timed_.clear();
        out_.clear();
        // Working copies, because the first packet may fill in an unset value; the configured
        // expectation stays untouched for the next transfer.
        operation_ = expected_operation_;
        offset_ = expected_offset_;
        packets_.clear();
        block_writes_.clear();
        accepted_ = 0;
        duplicates_ = 0;
        acks_ = 0;
        late_acks_left_ = late_ack_ms_ > 0 ? late_ack_count_ : 0;
        raw_.clear();
        errors_.clear();

        // Stray bytes go into the queue first, so they precede the ready byte whether it is sent
        // at once or delayed.
        out_.append(stray_before_ready_);
        if (send_ready_) {
            const QByteArray ready(1, static_cast<char>(NAK_BYTE));
            if (ready_delay_ms_ > 0)
                timed_.push_back(
                    {Clock::now() + std::chrono::milliseconds(ready_delay_ms_), ready});
            else
                out_.append(ready);
        }
    }
    flush_out(wire);
}

// Handles any chunking: one call may hold part of a packet, or several packets and the EOT. Timed
// answers are not released here but by tick().
bool XmodemReceiver::feed(const QByteArray& bytes, GaugeWire& wire) {
    bool done = false;
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        buffer_.append(bytes);
        while (!buffer_.isEmpty()) {
            const std::uint8_t first = at(buffer_, 0);
            // Only the byte at a packet boundary is tested. A 0x04 inside a packet is never
            // mistaken for EOT, since all 64 bytes are taken out together.
            if (first == EOT_BYTE) {
                buffer_.remove(0, 1);
                if (!buffer_.isEmpty())
                    errors_ << QStringLiteral("%1 bytes after EOT").arg(buffer_.size());
                done = true;
                break;
            }
            // Drops one byte at a time, logging each, until a start byte or EOT turns up. No NAK
            // is sent for these bytes.
            if (first != START) {
                errors_ << QStringLiteral("start byte %1").arg(hex(first, 2));
                buffer_.remove(0, 1);
                continue;
            }
            if (buffer_.size() < PACKET) {
                // The clock starts with the first incomplete fragment and later fragments do not
                // restart it, so a packet that trickles in is still timed from its beginning.
                if (!partial_since_)
                    partial_since_ = now;
                break;
            }
            partial_since_.reset();
            const QByteArray packet = buffer_.left(PACKET);
            buffer_.remove(0, PACKET);
            handle_packet(packet, now);
        }
        if (done) {
            finished_ = true;
            // Late answers still waiting are dropped, as the link goes back to carrying lines;
            // whatever is already in out_ is still written below.
            timed_.clear();
            partial_since_.reset();
            if (expected_length_) {
                const qint64 want = *expected_length_;
                const qint64 have = raw_.size();
                // Only the last block may hold fill, so the surplus must be under 32 bytes. With
                // 40 bytes expected, two blocks give 64 and a surplus of 24, which passes, and
                // bytes 40 to 63 are checked as fill; three blocks give 96, a surplus of 56, and
                // an error.
                if (have < want || have - want >= DATA_BYTES) {
                    errors_ << QStringLiteral("image of %1 bytes, expected %2").arg(have).arg(want);
                } else {
                    for (qint64 i = want; i < have; ++i)
                        if (static_cast<std::uint8_t>(raw_.at(i)) != FILL) {
                            errors_ << QStringLiteral("fill byte %1 at %2")
                                           .arg(hex(static_cast<std::uint8_t>(raw_.at(i)), 2))
                                           .arg(i);
                            break;
                        }
                }
            }
        }
    }
    flush_out(wire);
    if (done)
        finished_cv_.notify_all();
    return done;
}

void XmodemReceiver::tick(GaugeWire& wire) {
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        // Due answers are queued before the short-packet check, so an older answer leaves ahead of
        // a new NAK.
        take_due(now);
        if (partial_since_ && now - *partial_since_ > SHORT_PACKET_AFTER) {
            errors_ << QStringLiteral("short packet of %1 bytes").arg(buffer_.size());
            // The fragment is discarded whole, so that a resent packet starts on a clean boundary
            // instead of completing the old one.
            buffer_.clear();
            partial_since_.reset();
            if (!silent_)
                answer(NAK_BYTE, now);
        }
    }
    flush_out(wire);
}

void XmodemReceiver::handle_packet(const QByteArray& packet, Clock::time_point arrived) {
    // Recorded before any check, so packets that fail are counted and kept too.
    packets_.append(packet);

    unsigned sum = 0;
    for (int i = 0; i < PACKET - 1; ++i)
        sum += at(packet, i);
    const int number = (at(packet, 1) << 8) | at(packet, 2);
    // The checksum is the low 8 bits of the sum of bytes 0 to 62. It is tested first because no
    // other field can be relied on if it fails.
    if ((sum & 0xFF) != at(packet, PACKET - 1)) {
        errors_ << QStringLiteral("checksum of block number %1").arg(number);
        if (!silent_)
            answer(NAK_BYTE, arrived);
        return;
    }

    // Only 16 bits of the index travel; the full index follows from the
    // sequence: the next block, or a repeat of the one just accepted.
    qint64 index;
    bool repeat = false;
    // Example: after 65536 accepted blocks the next number is 0 and still maps to index 65536,
    // while 65535 is a repeat of the block before. The accepted_ > 0 test keeps number 65535 from
    // passing as a repeat of index -1 at the very start.
    if (number == (accepted_ & 0xFFFF)) {
        index = accepted_;
    } else if (accepted_ > 0 && number == ((accepted_ - 1) & 0xFFFF)) {
        index = accepted_ - 1;
        repeat = true;
    } else {
        errors_
            << QStringLiteral("block number %1, expected %2").arg(number).arg(accepted_ & 0xFFFF);
        if (!silent_)
            answer(NAK_BYTE, arrived);
        return;
    }
    // Counts every packet with a valid checksum and number, including those refused or left
    // unanswered further down.
    ++block_writes_[index];

    const std::uint8_t operation = at(packet, 3);
    const std::uint32_t offset = (std::uint32_t(at(packet, 4)) << 24) |
                                 (std::uint32_t(at(packet, 5)) << 16) |
                                 (std::uint32_t(at(packet, 6)) << 8) | at(packet, 7);
    if (!operation_)
        operation_ = operation;
    if (!offset_)
        offset_ = offset;
    // Problems are collected rather than returned on at once, so one packet can log several errors
    // yet gets a single NAK.
    bool bad = false;
    if (operation != *operation_) {
        errors_ << QStringLiteral("operation %1 in block %2, expected %3")
                       .arg(operation)
                       .arg(index)
                       .arg(*operation_);
        bad = true;
    }
    if (offset != *offset_) {
        errors_ << QStringLiteral("offset %1 in block %2, expected %3")
                       .arg(hex(offset, 8))
                       .arg(index)
                       .arg(hex(*offset_, 8));
        bad = true;
    }
    for (int i = DATA_AT + DATA_BYTES; i < PACKET - 1; ++i)
        if (at(packet, i) != 0x00) {
            errors_ << QStringLiteral("filler byte %1 in block %2").arg(i).arg(index);
            bad = true;
            break;
        }

    // Leaves before the block is accepted: the image does not grow, and the sender's retries keep
    // matching the same index.
    if (silent_)
        return;
    // A refused block does not advance accepted_, so each retry carries the same index and a
    // failing block fails again.
    if (bad || nak_all_ || (fail_block_ && *fail_block_ == index)) {
        answer(NAK_BYTE, arrived);
        return;
    }
    // A repeat means the sender did not act on the earlier ACK. It is acknowledged again, but its
    // data is not appended twice.
    if (repeat) {
        ++duplicates_;
    } else {
        raw_.append(packet.mid(DATA_AT, DATA_BYTES));
        ++accepted_;
    }
    answer(ACK_BYTE, arrived);
    if (!repeat && line_after_block_ && *line_after_block_ == index)
        after_ack(line_after_, arrived);
    // Depends on answer() having just raised acks_, which counts ACKs of repeats as well. With
    // stray_every_ at 3, the bytes follow ACKs 3, 6 and 9.
    if (stray_every_ > 0 && acks_ % stray_every_ == 0)
        after_ack(stray_bytes_, arrived);
}

void XmodemReceiver::after_ack(const QByteArray& bytes, Clock::time_point arrived) {
    // Behind a late ACK it waits its turn, so it never overtakes the answer.
    if (!timed_.empty())
        timed_.push_back({std::max(arrived, timed_.back().due), bytes});
    else
        out_.append(bytes);
}

// NAKs always go out at once; only ACKs can be delayed. The periodic delay is tested first and
// does not use up the budget of late ACKs.
void XmodemReceiver::answer(std::uint8_t byte, Clock::time_point arrived) {
    const QByteArray bytes(1, static_cast<char>(byte));
    if (byte == ACK_BYTE) {
        ++acks_;
        if (late_every_ > 0 && acks_ % late_every_ == 0) {
            timed_.push_back({arrived + std::chrono::milliseconds(late_every_ms_), bytes});
            return;
        }
        // A negative budget is never decremented, so -1 delays every ACK.
        if (late_acks_left_ != 0) {
            if (late_acks_left_ > 0)
                --late_acks_left_;
            timed_.push_back({arrived + std::chrono::milliseconds(late_ack_ms_), bytes});
            return;
        }
    }
    out_.append(bytes);
}

void XmodemReceiver::take_due(Clock::time_point now) {
    // In order of queueing: answers leave in the order they were decided.
    while (!timed_.empty() && timed_.front().due <= now) {
        out_.append(timed_.front().bytes);
        timed_.erase(timed_.begin());
    }
}

// Locks the mutex itself, so callers must have released it. The swap empties out_ under the lock,
// and the write runs outside it, so a slow link does not block threads reading results.
void XmodemReceiver::flush_out(GaugeWire& wire) {
    QByteArray bytes;
    {
        std::lock_guard lock(mutex_);
        bytes.swap(out_);
    }
    if (!bytes.isEmpty())
        wire.write(bytes);
}

bool XmodemReceiver::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}
QString XmodemReceiver::command() const {
    std::lock_guard lock(mutex_);
    return command_;
}
bool XmodemReceiver::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}
// Returns at once if EOT was already seen, and false if the time runs out first.
bool XmodemReceiver::wait_finished(int timeout_ms) const {
    std::unique_lock lock(mutex_);
    return finished_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [this] { return finished_; });
}
int XmodemReceiver::packets_seen() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(packets_.size());
}
QList<QByteArray> XmodemReceiver::packets() const {
    std::lock_guard lock(mutex_);
    return packets_;
}
QMap<qint64, int> XmodemReceiver::block_writes() const {
    std::lock_guard lock(mutex_);
    return block_writes_;
}
qint64 XmodemReceiver::blocks_accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}
int XmodemReceiver::duplicates() const {
    std::lock_guard lock(mutex_);
    return duplicates_;
}
QByteArray XmodemReceiver::raw_image() const {
    std::lock_guard lock(mutex_);
    return raw_;
}
// With no expected length, a negative one, or one not below the received size, the raw data comes
// back uncut.
QByteArray XmodemReceiver::image() const {
    std::lock_guard lock(mutex_);
    if (expected_length_ && *expected_length_ >= 0 && *expected_length_ < raw_.size())
        return raw_.left(*expected_length_);
    return raw_;
}
QStringList XmodemReceiver::errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}
