/*
 * Plays the gauge at the far end of a pseudo-terminal or of an opened device. One thread polls the
 * descriptor, collects bytes into lines, and answers each JSON command by queuing bytes with a due
 * time, which the same loop later writes. During a transfer the bytes go to the TransferReceiver
 * instead, which replies through Wire. The mutex guards the settings, records and queue shared
 * with the caller's thread; it is let go before write_now or a receiver is called, because
 * write_now takes it too. A plug cycle ends with the thread joined before its descriptors are
 * closed or replaced.
 */
#include "simulator/gauge_simulator.h"

#include "simulator/saved_state.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {
// The gauge's answer to a stored Save or PID reset.
constexpr const char* SAVE_CONFIRMATION =
    "{\"Type\": \"Read\", \"SaveConfirmationMessage\": \"OK\"}\n";
} // namespace

// Gives a receiver the simulator's write and nothing else. It holds a plain reference and is
// created on the stack of the code that calls the receiver, so it must not be kept after that
// call.
class GaugeSimulator::Wire : public GaugeWire {
public:
    explicit Wire(GaugeSimulator& sim) : sim_(sim) {}
    void write(const QByteArray& bytes) override { sim_.write_now(bytes); }

private:
    GaugeSimulator& sim_;
};

GaugeSimulator::GaugeSimulator(FakePorts* ports, int usb_pid)
    : ports_(ports), usb_pid_(usb_pid), read_answer_(default_read_answer()) {
    open_pty(QString());
}

// Attaches to a device end that exists already, so there is no port list to enter and no slave
// descriptor to open here.
GaugeSimulator::GaugeSimulator(const AttachTo& device_end)
    : ports_(nullptr), usb_pid_(0), read_answer_(default_read_answer()) {
    const QByteArray path = device_end.path.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.toStdString());
    // The line is made raw so that the terminal neither echoes nor translates bytes, which would
    // damage both JSON lines and packets. A descriptor that isn't a terminal fails tcgetattr and
    // is used as it is.
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    master_fd_ = fd;
    device_ = device_end.path;
    start_thread();
}

GaugeSimulator::~GaugeSimulator() {
    // The thread uses the members, so it has to be joined before they are destroyed.
    close_pty();
}

// The answer has no newline at its end: handle_line adds it when it queues a reply. An answer
// given to set_read_answer follows the same rule.
QByteArray GaugeSimulator::default_read_answer() {
    return QByteArrayLiteral(
        "{\"Type\": \"Read\", \"TurboParameters\": {\"Alert\": 1.5, \"ZeroPowerOn\": 1}, "
        "\"ShiftParameters\": {\"ShiftLightThrs\": 6500, \"BlinkMode\": 0}, "
        "\"OxygenParameters\": {\"HallmeterLeanValue\": 0.2, \"HallmeterRichValue\": 1.0}, "
        "\"ScreenParameters\": {\"PageQtd\": 2, \"ScreensPIDs\": ["
        "{\"Page\": 0, \"PIDs\": {\"ExternArc\": 12, \"MainQuadrant\": 11, "
        "\"LeftSuperiorQuadrant\": 5, \"LeftInferiorQuadrant\": 13, "
        "\"RightSuperiorQuadrant\": 15, \"RightInferiorQuadrant\": 4}}, "
        "{\"Page\": 1, \"PIDs\": {\"ExternArc\": 20, \"MainQuadrant\": 12, "
        "\"LeftSuperiorQuadrant\": 14, \"LeftInferiorQuadrant\": 17, "
        "\"RightSuperiorQuadrant\": 16, \"RightInferiorQuadrant\": 6}}]}, "
        "\"FlexSensorType\": {\"FlexType\": 0}, \"BoostSensorType\": {\"BoostType\": 1}, "
        "\"DeviceParameters\": {\"SoftVersion\": \"2.3.1\", \"ChipSerial\": \"ZX-00042\"}, "
        "\"PIDsAvailables\": {\"PIDs_01_20\": 3189745683, \"PIDs_21_40\": 2147483649, "
        "\"PIDs_41_60\": 0, \"PIDs_61_80\": 0, \"PIDs_81_A0\": 0}}");
}

QString GaugeSimulator::device() const {
    std::lock_guard lock(mutex_);
    return device_;
}

bool GaugeSimulator::plugged() const {
    std::lock_guard lock(mutex_);
    return master_fd_ >= 0;
}

// Opens a new pty whose name differs from `avoid_name` where possible. If the first try gets that
// name, its master is kept open so the system can't give out the number again, and a second try
// follows; whatever name that one gets is taken.
void GaugeSimulator::open_pty(const QString& avoid_name) {
    int spare = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("pty: cannot allocate");
        const QString name = QString::fromLocal8Bit(ptsname(master));
        if (name == avoid_name && attempt == 0) {
            spare = master; // hold this number so the next pty gets another
            continue;
        }
        // Our own slave descriptor keeps the pty up while the program has it
        // closed, and sets the line raw before the program opens it.
        const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0)
            throw std::runtime_error("pty: cannot open slave");
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        {
            std::lock_guard lock(mutex_);
            master_fd_ = master;
            slave_fd_ = slave;
            device_ = name;
            // What belongs to one plugging is dropped: a half-received line, a running transfer
            // and answers not yet sent. The Read answer, the counters and the recorded lines are
            // left, so saved values outlast an unplug.
            line_buffer_.clear();
            in_transfer_ = false;
            pending_.clear();
            unplug_requested_ = false;
        }
        break;
    }
    if (spare >= 0)
        ::close(spare);
    // The thread starts once the descriptors are in place, and the port is listed last, so that a
    // program finding it there meets a gauge that already reads.
    start_thread();
    if (ports_)
        ports_->add(gauge_port(device_, usb_pid_));
}

// The thread also ends on its own, when the gauge leaves for its boot
// loader; it is joined before the next one starts, so a thread is never
// replaced while it can still be joined.
void GaugeSimulator::start_thread() {
    stop_thread();
    // stop_thread has just set the flag, so it must be cleared before the new thread starts, or
    // run would end at its first test.
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

// Must be called without the mutex: run takes it on each pass, and a join while holding it would
// wait forever. On a thread that was never started or is already joined, it only sets the flag.
void GaugeSimulator::stop_thread() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void GaugeSimulator::close_pty() {
    // Joined first, so that the loop can't poll or write a descriptor that is closed below, whose
    // number the system may already have given to something else.
    stop_thread();
    std::lock_guard lock(mutex_);
    // The name is taken off the list but stays in device_, where replug finds the one to avoid.
    if (ports_ && !device_.isEmpty())
        ports_->remove(device_);
    if (master_fd_ >= 0)
        ::close(master_fd_);
    if (slave_fd_ >= 0)
        ::close(slave_fd_);
    master_fd_ = slave_fd_ = -1;
}

void GaugeSimulator::unplug() {
    close_pty();
}

void GaugeSimulator::replug() {
    QString last;
    {
        std::lock_guard lock(mutex_);
        // Plugged in already: nothing happens, and the running thread and its pty are left alone.
        // The lock covers only this look, since open_pty takes the mutex itself.
        if (master_fd_ >= 0)
            return;
        last = device_;
    }
    open_pty(last);
}

void GaugeSimulator::run() {
    Wire wire(*this);
    char buffer[4096];
    while (!stop_) {
        int fd;
        {
            std::lock_guard lock(mutex_);
            fd = master_fd_;
        }
        pollfd p{fd, POLLIN, 0};
        // Waits at most 2 ms, so queued answers, receiver ticks and a stop are attended to even
        // when no bytes come in.
        const int ready = ::poll(&p, 1, 2);
        if (ready > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                handle_bytes(QByteArray(buffer, static_cast<qsizetype>(n)));
        }
        // Due answers, in order.
        std::vector<QByteArray> due;
        std::shared_ptr<TransferReceiver> receiver;
        bool in_transfer;
        bool unplug_now;
        {
            std::lock_guard lock(mutex_);
            const auto now = std::chrono::steady_clock::now();
            // Goes through the whole queue rather than stopping at the first entry not yet due. A
            // confirmation due in 500 ms thus doesn't hold back a Read answer queued after it;
            // entries due in the same pass go out in the order they were queued.
            for (auto it = pending_.begin(); it != pending_.end();) {
                if (it->due <= now) {
                    due.push_back(it->bytes);
                    it = pending_.erase(it);
                } else {
                    ++it;
                }
            }
            // Copied under the lock and used after it. The shared pointer keeps the receiver alive
            // for this pass even if the caller sets another one meanwhile.
            receiver = receiver_;
            in_transfer = in_transfer_;
            unplug_now = unplug_requested_;
        }
        for (const QByteArray& bytes : due)
            write_now(bytes);
        if (in_transfer && receiver)
            receiver->tick(wire);
        // Looked at after the due answers are written, so those still go out. The descriptors are
        // closed here and not through close_pty, which would make the thread join itself.
        if (unplug_now) {
            // Leaving for the boot loader: the port disappears.
            std::lock_guard lock(mutex_);
            unplug_requested_ = false;
            if (ports_)
                ports_->remove(device_);
            ::close(master_fd_);
            ::close(slave_fd_);
            master_fd_ = slave_fd_ = -1;
            return;
        }
    }
}

void GaugeSimulator::handle_bytes(const QByteArray& bytes) {
    Wire wire(*this);
    std::shared_ptr<TransferReceiver> receiver;
    bool in_transfer;
    {
        std::lock_guard lock(mutex_);
        // Keeps every byte, those of a transfer included, while lines_ gets only what arrived as a
        // command line.
        received_.append(bytes);
        receiver = receiver_;
        in_transfer = in_transfer_;
    }
    if (in_transfer && receiver) {
        // A true result means the receiver is done: the bytes that follow are read as lines again.
        // The chunk itself is never searched for lines, since packet data may hold a newline byte.
        if (receiver->feed(bytes, wire)) {
            std::lock_guard lock(mutex_);
            in_transfer_ = false;
        }
        return;
    }
    QList<QByteArray> complete;
    {
        std::lock_guard lock(mutex_);
        line_buffer_.append(bytes);
        qsizetype end;
        // A chunk may hold several lines or part of one. From "A\nB\nC" the lines A and B are
        // taken, without their newlines, and C waits in the buffer for the rest.
        while ((end = line_buffer_.indexOf('\n')) >= 0) {
            complete.append(line_buffer_.left(end));
            line_buffer_.remove(0, end + 1);
        }
    }
    // Handled after the lock is released, because handle_line takes it for itself.
    for (const QByteArray& line : complete)
        handle_line(line);
}

void GaugeSimulator::handle_line(const QByteArray& line) {
    // A unique_lock, since the transfer branch has to unlock before the function ends.
    std::unique_lock lock(mutex_);
    // Recorded before the silent test and before parsing, so a silent gauge and a malformed line
    // still show up in lines().
    lines_.append(line);
    if (silent_)
        return;
    // With exceptions turned off, bad JSON gives a discarded value, which is no object and is
    // ignored by the next test.
    nlohmann::json message =
        nlohmann::json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (!message.is_object() || !message.contains("Type") || !message["Type"].is_string())
        return;
    const std::string type = message["Type"].get<std::string>();
    if (type == "Read") {
        ++read_requests_;
        // The answer is copied at the moment of the request, so a Save handled before it is sent
        // doesn't change it. Requests are counted even when they go unanswered.
        if (answer_reads_)
            pending_.push_back({std::chrono::steady_clock::now(), read_answer_ + '\n'});
    } else if (type == "Save") {
        const auto due =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(confirmation_delay_ms_);
        // A PID reset is a Save with exactly two keys, Type and PIDsAvailables. With a third key,
        // such as TurboParameters, it counts as an ordinary Save and becomes last_save_.
        const bool pid_reset = message.size() == 2 && message.contains("PIDsAvailables");
        if (pid_reset) {
            ++pid_resets_;
            if (confirm_pid_resets_)
                confirm(SAVE_CONFIRMATION, due);
        } else {
            last_save_ = line;
            // The folded result becomes the answer to later Reads. It happens whether or not the
            // Save is confirmed, so a stored Save with a lost confirmation can be played.
            if (keep_saves_)
                read_answer_ = fold_save_into_read(read_answer_, line);
            if (confirm_saves_)
                confirm(SAVE_CONFIRMATION, due);
        }
    } else if (type == "FORMAT_MEMORY") {
        ++formats_;
        // Changed on receipt, not when the confirmation is due: a Read during the format delay
        // already gets the erased answer.
        read_answer_ = erased_read_answer(read_answer_);
        if (confirm_formats_)
            confirm("{\"Type\": \"Read\", \"SaveConfirmationMessage\": \"FORMAT_OK\"}\n",
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(format_delay_ms_));
    } else if (type == "WRITE_IN_DFU_BOOT") {
        ++dfu_boots_;
        // Only a request: this runs inside the loop that still uses the descriptors, and run
        // closes them at the end of the pass.
        if (leave_on_dfu_boot_)
            unplug_requested_ = true;
    } else if (type == "WRITE_OWNERLOGO" || type == "WRITE_INTERNAL_FLASH") {
        // Without a receiver the command is recorded but starts nothing, and what follows is still
        // read as lines.
        auto receiver = receiver_;
        if (!receiver)
            return;
        // Set before the receiver starts, so the next chunk goes to it. The line buffer is emptied
        // so that no leftover is glued to the first line after the transfer.
        in_transfer_ = true;
        line_buffer_.clear();
        // start may write through the wire, and write_now locks the mutex.
        lock.unlock();
        Wire wire(*this);
        receiver->start(QString::fromStdString(type), wire);
    }
}

void GaugeSimulator::write_now(const QByteArray& bytes) {
    int fd;
    {
        std::lock_guard lock(mutex_);
        fd = master_fd_;
    }
    if (fd < 0)
        return;
    qsizetype done = 0;
    // A write may take only part of the bytes, so it goes on from where the last one ended. An
    // interrupted call or a full buffer is tried again after 0.2 ms; another error drops the rest
    // without a report.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                QThread::usleep(200);
                continue;
            }
            return;
        }
        done += n;
    }
}

// The delay counts from this call, not from the answer queued before, so a shorter delay overtakes
// a longer one.
void GaugeSimulator::schedule(const QByteArray& bytes, int delay_ms) {
    std::lock_guard lock(mutex_);
    pending_.push_back(
        {std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms), bytes});
}

// Doesn't lock: the caller must hold the mutex, as handle_line does. With 3 repeats the queue gets
// one entry holding the line three times.
void GaugeSimulator::confirm(const QByteArray& line, std::chrono::steady_clock::time_point due) {
    // One burst: the repeats go out in a single write.
    QByteArray burst;
    burst.reserve(line.size() * confirmation_repeats_);
    for (int i = 0; i < confirmation_repeats_; ++i)
        burst.append(line);
    pending_.push_back({due, burst});
}

void GaugeSimulator::set_read_answer(const QByteArray& line) {
    std::lock_guard lock(mutex_);
    read_answer_ = line;
}
void GaugeSimulator::set_answer_reads(bool answer) {
    std::lock_guard lock(mutex_);
    answer_reads_ = answer;
}
void GaugeSimulator::set_silent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}
void GaugeSimulator::set_confirm_saves(bool confirm) {
    std::lock_guard lock(mutex_);
    confirm_saves_ = confirm;
}
void GaugeSimulator::set_confirm_pid_resets(bool confirm) {
    std::lock_guard lock(mutex_);
    confirm_pid_resets_ = confirm;
}
void GaugeSimulator::set_confirmation_delay_ms(int delay_ms) {
    std::lock_guard lock(mutex_);
    confirmation_delay_ms_ = std::max(0, delay_ms);
}
void GaugeSimulator::set_keep_saves(bool keep) {
    std::lock_guard lock(mutex_);
    keep_saves_ = keep;
}
void GaugeSimulator::set_format_delay_ms(int delay_ms) {
    std::lock_guard lock(mutex_);
    format_delay_ms_ = delay_ms;
}
void GaugeSimulator::set_confirm_formats(bool confirm) {
    std::lock_guard lock(mutex_);
    confirm_formats_ = confirm;
}
void GaugeSimulator::set_confirmation_repeats(int times) {
    std::lock_guard lock(mutex_);
    // At least one, as a count of 0 would queue an empty burst; the confirm switches are what
    // turns confirmations off.
    confirmation_repeats_ = std::max(1, times);
}
void GaugeSimulator::set_leave_on_dfu_boot(bool leave) {
    std::lock_guard lock(mutex_);
    leave_on_dfu_boot_ = leave;
}
// Looked up anew for each chunk, so a receiver set during a transfer gets the bytes that come
// next.
void GaugeSimulator::set_transfer_receiver(std::shared_ptr<TransferReceiver> receiver) {
    std::lock_guard lock(mutex_);
    receiver_ = std::move(receiver);
}

void GaugeSimulator::send(const QByteArray& bytes, int delay_ms) {
    schedule(bytes, delay_ms);
}
void GaugeSimulator::send_line(const QByteArray& line, int delay_ms) {
    schedule(line + '\n', delay_ms);
}

void GaugeSimulator::send_split(const QByteArray& bytes, int pieces, int gap_ms) {
    pieces = std::max(1, pieces);
    // Rounded up, so no more than `pieces` parts come out, though there may be fewer. 10 bytes in
    // 3 pieces give a size of (10 + 2) / 3 = 4, hence parts of 4, 4 and 2 bytes at 0, 1 and 2
    // gaps. Empty input sends nothing.
    const qsizetype size = (bytes.size() + pieces - 1) / pieces;
    int delay = 0;
    for (qsizetype at = 0; at < bytes.size(); at += size, delay += gap_ms)
        schedule(bytes.mid(at, size), delay);
}

void GaugeSimulator::send_confirmation(int delay_ms) {
    schedule(SAVE_CONFIRMATION, delay_ms);
}

QByteArray GaugeSimulator::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}
// Clears the bytes and the lines together; the counters and the last Save stay, so a test compares
// those with their earlier values.
void GaugeSimulator::clear_received() {
    std::lock_guard lock(mutex_);
    received_.clear();
    lines_.clear();
}
QList<QByteArray> GaugeSimulator::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}
// Counts exact matches of whole lines, so `line` is given without its newline.
int GaugeSimulator::count_lines(const QByteArray& line) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(lines_.count(line));
}
std::optional<QByteArray> GaugeSimulator::last_save() const {
    std::lock_guard lock(mutex_);
    return last_save_;
}
int GaugeSimulator::pid_resets() const {
    std::lock_guard lock(mutex_);
    return pid_resets_;
}
int GaugeSimulator::formats() const {
    std::lock_guard lock(mutex_);
    return formats_;
}
int GaugeSimulator::dfu_boots() const {
    std::lock_guard lock(mutex_);
    return dfu_boots_;
}
int GaugeSimulator::read_requests() const {
    std::lock_guard lock(mutex_);
    return read_requests_;
}

// Tests the condition before the deadline, so one that holds already succeeds even with a timeout
// of 0. Events of the calling thread are processed between tests, which lets a window on that
// thread take in the simulator's answers while the test waits.
bool GaugeSimulator::wait_until(const std::function<bool()>& done, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}
