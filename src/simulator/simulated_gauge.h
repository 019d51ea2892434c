// The gauge as the simulators play it, whatever carries its bytes: it answers
// the Read request, stores and confirms a Save, erases its memory on a memory
// format and confirms it after a delay, records every byte, hands block
// transfers to a TransferReceiver and leaves on the DFU boot command. The link
// is a subclass's: a pseudo-terminal (gauge_simulator.h, POSIX) or a port
// inside the program (in_process_gauge.h). The subclass feeds the bytes it
// receives to handle_bytes() and calls serve() every few milliseconds on its
// own thread; everything else may be called from any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The gauge's end of the link, as a receiver sees it.
class GaugeWire {
public:
    virtual ~GaugeWire() = default;
    virtual void write(const QByteArray& bytes) = 0;
};

// The gauge's side of a block transfer; runs on the simulator thread.
class TransferReceiver {
public:
    virtual ~TransferReceiver() = default;
    // A "WRITE_OWNERLOGO" or "WRITE_INTERNAL_FLASH" line has arrived.
    virtual void start(const QString& command_type, GaugeWire& wire) = 0;
    // Bytes received during the transfer; true once the transfer has ended
    // and the link carries lines again.
    virtual bool feed(const QByteArray& bytes, GaugeWire& wire) = 0;
    // Called every few milliseconds while the transfer runs (for timed answers).
    virtual void tick(GaugeWire& wire) { (void)wire; }
};

class SimulatedGauge {
public:
    virtual ~SimulatedGauge() = default;
    SimulatedGauge(const SimulatedGauge&) = delete;
    SimulatedGauge& operator=(const SimulatedGauge&) = delete;

    // The device name the program opens the gauge by.
    virtual QString device() const = 0;

    // A full "Read" answer as the gauge sends it (no line feed).
    static QByteArray default_read_answer();
    // The line (no line feed) sent for each Read request.
    void set_read_answer(const QByteArray& line);
    void set_answer_reads(bool answer);
    // Answer nothing at all (bytes are still recorded).
    void set_silent(bool silent);
    void set_confirm_saves(bool confirm);
    void set_confirm_pid_resets(bool confirm);
    // Confirm a Save or PID reset this long after it arrived (default at once).
    void set_confirmation_delay_ms(int delay_ms);
    // Fold every Save into the Read answer, as the gauge keeps what it stores.
    void set_keep_saves(bool keep);
    void set_format_delay_ms(int delay_ms);
    // Never confirm a memory format (the gauge hung while formatting).
    void set_confirm_formats(bool confirm);
    // Each confirmation goes out this many times in a row (default 1), as
    // from a gauge that repeats its answer.
    void set_confirmation_repeats(int times);
    // Leave the port list on "WRITE_IN_DFU_BOOT" (default true).
    void set_leave_on_dfu_boot(bool leave);
    void set_transfer_receiver(std::shared_ptr<TransferReceiver> receiver);

    // Bytes to the program, as they are / with a line feed.
    void send(const QByteArray& bytes, int delay_ms = 0);
    void send_line(const QByteArray& line, int delay_ms = 0);
    // A Save confirmation that answers nothing the program sent.
    void send_confirmation(int delay_ms = 0);

    QByteArray received() const;
    void clear_received();
    // Complete lines received outside block transfers, without their line feed.
    QList<QByteArray> lines() const;
    int count_lines(const QByteArray& line) const;
    std::optional<QByteArray> last_save() const;
    int pid_resets() const;
    int formats() const;
    int dfu_boots() const;
    int read_requests() const;

    // Processes Qt events until `done()` holds or the time is up.
    static bool wait_until(const std::function<bool()>& done, int timeout_ms);

protected:
    SimulatedGauge();

    using Clock = std::chrono::steady_clock;

    // Writes to the program now; from the subclass's thread or a receiver.
    virtual void write_now(const QByteArray& bytes) = 0;
    // An answer was queued from another thread; a subclass that sleeps until
    // its next due answer wakes up for it.
    virtual void answer_queued() {}

    // Bytes from the program.
    void handle_bytes(const QByteArray& bytes);
    // Writes the answers that are due, in order, and lets a running transfer
    // answer. True once the gauge has left for its boot loader: the subclass
    // then unplugs it.
    bool serve();
    // When serve() has something to do next: the first due answer, or soon
    // while a transfer runs; absent when only new bytes can bring work.
    std::optional<Clock::time_point> next_service() const;
    // A new link: no half line, transfer or answer carries over. mutex_ held.
    void reset_link_state();

    // Guards the gauge's state; a subclass may guard its link with it too.
    mutable std::mutex mutex_;

private:
    class Wire;
    struct Pending {
        Clock::time_point due;
        QByteArray bytes;
    };

    void handle_line(const QByteArray& line);
    void schedule(const QByteArray& bytes, int delay_ms);
    // Queues a confirmation line as often as the repeat switch says; mutex_ held.
    void confirm(const QByteArray& line, Clock::time_point due);

    QByteArray received_;
    QByteArray line_buffer_;
    QList<QByteArray> lines_;
    std::vector<Pending> pending_;
    QByteArray read_answer_;
    bool answer_reads_ = true;
    bool silent_ = false;
    bool confirm_saves_ = true;
    bool confirm_pid_resets_ = false;
    int confirmation_delay_ms_ = 0;
    bool keep_saves_ = false;
    int format_delay_ms_ = 300;
    bool confirm_formats_ = true;
    int confirmation_repeats_ = 1;
    bool leave_on_dfu_boot_ = true;
    std::optional<QByteArray> last_save_;
    int pid_resets_ = 0;
    int formats_ = 0;
    int dfu_boots_ = 0;
    int read_requests_ = 0;
    std::shared_ptr<TransferReceiver> receiver_;
    bool in_transfer_ = false;
    bool unplug_requested_ = false;
};
