// The gauge's side of the block transfer for tests: plugged into a
// simulated gauge, it sends the ready byte, reassembles and checks 64-byte
// packets across any chunking of the byte stream, answers them, collects the
// image until EOT and keeps statistics the test thread can read. Fault
// switches make it misbehave the ways a real gauge (or a bad cable) can.
//
// The image: raw_image() is every accepted block's 32 data bytes, fill
// included; image() is that cut to the expected length when one is set
// (the fill of the last block is then checked to be 0x1A and reported as an
// error otherwise), or the raw data when none is set.
#pragma once

#include "simulator/simulated_gauge.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class XmodemReceiver final : public TransferReceiver {
public:
    XmodemReceiver() = default;

    // What every packet must carry; unset, the first packet fixes them and
    // the others must match it.
    void set_expected_operation(std::optional<std::uint8_t> operation_type);
    void set_expected_offset(std::optional<std::uint32_t> address_offset);
    // The image's real length, used to trim the fill of the last block.
    void set_expected_length(std::optional<qint64> length);

    // Fault switches (set before the transfer starts).
    void set_send_ready(bool send);                   // false: never send the ready byte
    void set_ready_delay_ms(int delay_ms);            // ready byte this long after start
    void set_stray_before_ready(const QByteArray& b); // written at start, before the ready byte
    void set_nak_all(bool nak_all);                   // answer every packet with NAK
    void set_silent_after_ready(bool silent);         // answer no packet at all
    // Answer ACKs `delay_ms` after the packet arrived, for the first `count`
    // ACKs (-1: all of them). Answers still pending at EOT are dropped.
    void set_late_ack(int delay_ms, int count = -1);
    // Answer NAK to every packet of this (full, unwrapped) block index.
    void set_fail_block(std::optional<qint64> index);
    // Every `every`-th ACK (the every-th, 2·every-th, ...) goes out `delay_ms`
    // after its packet arrived, as on a busy USB link; 0 turns it off.
    void set_late_ack_every(int every, int delay_ms);
    // After every `every`-th ACK the gauge writes `bytes` (neither ACK nor NAK
    // is expected there: line noise, a debug byte); 0 turns it off.
    void set_stray_after_ack(int every, const QByteArray& bytes);
    // Right after the ACK of block `index` the gauge writes `line` (a whole
    // text line, line feed included), as a message it had queued.
    void set_line_after_block(std::optional<qint64> index, const QByteArray& line);

    // TransferReceiver, on the simulator thread.
    void start(const QString& command_type, GaugeWire& wire) override;
    bool feed(const QByteArray& bytes, GaugeWire& wire) override;
    void tick(GaugeWire& wire) override;

    // Results, safe to read from the test thread.
    bool started() const;
    QString command() const;
    bool finished() const; // EOT seen
    bool wait_finished(int timeout_ms) const;
    int packets_seen() const;
    QList<QByteArray> packets() const; // every complete packet, as received
    QMap<qint64, int> block_writes() const;
    qint64 blocks_accepted() const;
    int duplicates() const; // repeats of the last accepted block
    QByteArray raw_image() const;
    QByteArray image() const;
    QStringList errors() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Timed {
        Clock::time_point due;
        QByteArray bytes;
    };

    // All called with mutex_ held; answers are queued in out_ and written by
    // the caller after unlocking.
    void handle_packet(const QByteArray& packet, Clock::time_point arrived);
    void answer(std::uint8_t byte, Clock::time_point arrived);
    // Bytes the gauge writes after an answer, in order behind it.
    void after_ack(const QByteArray& bytes, Clock::time_point arrived);
    void take_due(Clock::time_point now);
    void flush_out(GaugeWire& wire);

    mutable std::mutex mutex_;
    mutable std::condition_variable finished_cv_;

    // Configuration.
    std::optional<std::uint8_t> expected_operation_;
    std::optional<std::uint32_t> expected_offset_;
    std::optional<qint64> expected_length_;
    bool send_ready_ = true;
    int ready_delay_ms_ = 0;
    QByteArray stray_before_ready_;
    bool nak_all_ = false;
    bool silent_ = false;
    int late_ack_ms_ = 0;
    int late_ack_count_ = 0;
    std::optional<qint64> fail_block_;
    int late_every_ = 0;
    int late_every_ms_ = 0;
    int stray_every_ = 0;
    QByteArray stray_bytes_;
    std::optional<qint64> line_after_block_;
    QByteArray line_after_;

    // One transfer.
    bool started_ = false;
    bool finished_ = false;
    QString command_;
    QByteArray buffer_;
    std::optional<Clock::time_point> partial_since_;
    std::vector<Timed> timed_;
    QByteArray out_;
    std::optional<std::uint8_t> operation_;
    std::optional<std::uint32_t> offset_;
    QList<QByteArray> packets_;
    QMap<qint64, int> block_writes_;
    qint64 accepted_ = 0;
    int duplicates_ = 0;
    int acks_ = 0;
    int late_acks_left_ = 0;
    QByteArray raw_;
    QStringList errors_;
};
