// The sender side of the block transfer: lays out the 64-byte packets and
// runs one stop-and-wait transfer over the open device link, blocking the
// calling thread until the image is through or the transfer has failed.
#include "transfer/xmodem_sender.h"

#include "link/serial_port.h"
#include "transfer/timer_slack.h"

#include <QElapsedTimer>
#include <QThread>

#include <string>

namespace {

// One read of the port's time-out (50 ms during a transfer) yields either the
// byte or an empty array.
bool is_byte(const QByteArray& answer, std::uint8_t value) {
    return answer.size() == 1 && static_cast<std::uint8_t>(answer.at(0)) == value;
}

// A byte that can't stand inside a message line: JSON text carries control
// characters only escaped, so ACK and NAK never appear in one.
bool is_control(char c) {
    const auto u = static_cast<std::uint8_t>(c);
    return (u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7F;
}

// The gauge's next answer byte, or an empty array when none came within the
// read time-out. A message line that arrives in its place (the gauge had it
// queued) is set aside for the caller and the wait goes on with a fresh
// read. A line cut off by the time-out, or grown past MAX_HELD_LINE, counts
// as no answer; a control byte inside it ends it and is the answer.
QByteArray read_answer(SerialPort& ser, const SendOptions& options) {
    for (;;) {
        QByteArray byte = ser.read_byte();
        if (byte.size() != 1 || byte.at(0) != '{')
            return byte;
        QByteArray line = byte;
        for (;;) {
            byte = ser.read_byte();
            if (byte.size() != 1 || line.size() >= MAX_HELD_LINE)
                return {};
            if (is_control(byte.at(0)))
                return byte;
            line.append(byte);
            if (byte.at(0) == '\n')
                break;
        }
        if (options.on_line)
            options.on_line(line);
    }
}

void put_byte(QByteArray& packet, int at, std::uint64_t value) {
    packet[at] = static_cast<char>(static_cast<std::uint8_t>(value & 0xFF));
}

// The progress callback, called no more often than every
// PROGRESS_INTERVAL_MS: the caller repaints and runs pending events in it,
// which per block would cost more than the packet itself.
class ProgressReports {
public:
    ProgressReports(const SendOptions& options, qint64 total)
        : report_(options.on_progress), total_(total) {}

    void accepted(qint64 sent) {
        accepted_ = sent;
        if (reported_ < 0 || sent == total_ || clock_.hasExpired(PROGRESS_INTERVAL_MS))
            report();
    }

    // Before a failure: the blocks accepted since the last report.
    void catch_up() {
        if (accepted_ > 0 && accepted_ != reported_)
            report();
    }

private:
    void report() {
        reported_ = accepted_;
        clock_.start();
        if (report_)
            report_(accepted_, total_);
    }

    const std::function<void(qint64, qint64)>& report_;
    const qint64 total_;
    qint64 accepted_ = 0;
    qint64 reported_ = -1;
    QElapsedTimer clock_;
};

} // namespace

QByteArray build_packet(std::uint64_t block_number, std::uint64_t operation_type,
                        std::uint64_t address_offset, const QByteArray& data_chunk) {
    if (data_chunk.size() > DATA_LEN)
        throw std::invalid_argument("data_chunk > 32 bytes");

    QByteArray packet(PKT_SIZE, static_cast<char>(PADDING_BYTE));
    put_byte(packet, 0, HEADER_BYTE);
    put_byte(packet, 1, block_number >> 8);
    put_byte(packet, 2, block_number);
    put_byte(packet, 3, operation_type);
    put_byte(packet, 4, address_offset >> 24);
    put_byte(packet, 5, address_offset >> 16);
    put_byte(packet, 6, address_offset >> 8);
    put_byte(packet, 7, address_offset);
    for (int i = 0; i < DATA_LEN; ++i) {
        const char byte =
            i < data_chunk.size() ? data_chunk.at(i) : static_cast<char>(FILL_LAST_DATA);
        packet[DATA_OFFSET + i] = byte;
    }

    unsigned sum = 0;
    for (int i = 0; i < CHECKSUM_OFFSET; ++i)
        sum += static_cast<std::uint8_t>(packet.at(i));
    put_byte(packet, CHECKSUM_OFFSET, sum);
    return packet;
}

void send_buffer(SerialPort& ser, const QByteArray& data, const SendOptions& options) {
    const FineTimerSlack fine_gaps; // the 1 ms gaps end within 1 µs of their time
    // Kept on the port afterwards: the link reads with it until it is next
    // opened, which the session's poll copes with.
    ser.set_timeout(0.05);

    // The gauge's ready byte often sits in the port already (sent during the
    // caller's pause); anything else before it, such as the tail of an answer
    // line, is dropped, and a whole message line is set aside. The clock is tested only after a
    // read, so the wait may overrun by one read time-out.
    QElapsedTimer ready_clock;
    ready_clock.start();
    for (;;) {
        if (is_byte(read_answer(ser, options), NAK))
            break;
        if (ready_clock.elapsed() > options.ack_timeout_ms)
            throw ReadyTimeout();
    }

    const qint64 total = data.size();
    ProgressReports progress(options, total);
    qint64 sent = 0;
    std::uint64_t index = 0;
    for (qint64 at = 0; at < total; at += DATA_LEN, ++index) {
        if (options.stop_event && options.stop_event->load()) {
            progress.catch_up();
            throw TransferError("Envio cancelado");
        }

        const QByteArray chunk = data.mid(at, DATA_LEN);
        // Built once; every repeat sends the identical bytes.
        const QByteArray packet =
            build_packet(index, options.operation_type, options.address_offset, chunk);

        // The input is never emptied here: a late ACK is taken as the answer
        // to the next sending of the same packet, and the gauge accepts the
        // repeated block number. The port hands the packet to the driver as
        // it is written, and the wait for the answer can only end after it
        // has gone out: no wait of its own for the output to drain.
        int attempts = 0;
        for (;;) {
            ser.write(packet);
            if (is_byte(read_answer(ser, options), ACK)) {
                sent += chunk.size();
                progress.accepted(sent);
                break;
            }
            if (++attempts > options.retries) {
                progress.catch_up();
                throw TransferError("Falha no bloco " + std::to_string(index));
            }
        }

        if (options.interpacket_gap_ms > 0)
            QThread::msleep(static_cast<unsigned long>(options.interpacket_gap_ms));
    }

    ser.write(QByteArray(1, static_cast<char>(EOT)));
    ser.flush();
}
