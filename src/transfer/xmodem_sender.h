// The block transfer: an image in checksummed 64-byte packets, one in flight,
// each acknowledged by the gauge.
#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>

class SerialPort;

inline constexpr std::uint8_t HEADER_BYTE = 0x01;
inline constexpr int PKT_SIZE = 64;
inline constexpr int DATA_OFFSET = 8;
inline constexpr int DATA_LEN = 32;
inline constexpr int CHECKSUM_OFFSET = PKT_SIZE - 1;
inline constexpr std::uint8_t PADDING_BYTE = 0x00;
inline constexpr std::uint8_t FILL_LAST_DATA = 0x1A;
inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t NAK = 0x15;
inline constexpr std::uint8_t EOT = 0x04;

// A failed transfer; the text is what the user is shown.
class TransferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The gauge's ready byte didn't come in time ("NAK inicial não recebido").
class ReadyTimeout : public TransferError {
public:
    ReadyTimeout() : TransferError("NAK inicial não recebido") {}
};

// The packet for one block: the block number, operation type and address
// offset cut to 16, 8 and 32 bits, a short chunk filled with FILL_LAST_DATA,
// and the checksum over bytes 0 to 62. A chunk of more than DATA_LEN bytes
// throws std::invalid_argument("data_chunk > 32 bytes").
QByteArray build_packet(std::uint64_t block_number, std::uint64_t operation_type,
                        std::uint64_t address_offset, const QByteArray& data_chunk);

// The progress callback is called at most once per this many milliseconds:
// for the first accepted block, then for the first block accepted this long
// after the report before, and always for the last block, so its last call
// is (total, total). A transfer that fails or is cancelled after a block not
// yet reported reports that block first: the last call always counts every
// byte the gauge has accepted.
inline constexpr int PROGRESS_INTERVAL_MS = 16;

struct SendOptions {
    std::uint64_t operation_type = 0;
    std::uint64_t address_offset = 0;
    int retries = 5;
    int ack_timeout_ms = 1000;
    int interpacket_gap_ms = 0;
    // (image bytes accepted so far, image length); see PROGRESS_INTERVAL_MS.
    std::function<void(qint64 sent, qint64 total)> on_progress;
    const std::atomic<bool>* stop_event = nullptr;
    // A whole message line (from '{' up to and including its line feed) that
    // the gauge sent while the sender waited for the ready byte or an ACK.
    // It is no answer: the wait goes on, and the line is handed here for the
    // caller to handle once the transfer is over (dropped when unset).
    std::function<void(const QByteArray& line)> on_line;
};

// The longest message line the sender sets aside during a transfer; a longer
// run of text counts as no answer.
inline constexpr int MAX_HELD_LINE = 16 * 1024;

// Runs one whole transfer on the open port and returns once EOT has gone out.
// Fails with TransferError (ReadyTimeout, "Falha no bloco " plus
// the block's index, "Envio cancelado"); port failures come through as the
// port's own SerialError. Leaves the port's read time-out at 50 ms. While it
// runs it must be the only reader of the port.
void send_buffer(SerialPort& ser, const QByteArray& data, const SendOptions& options);
