// Plays the gauge on a pseudo-terminal, on a thread of its own: the program
// under test opens the slave end with the real QSerialPort. It answers the
// Read request, stores and confirms a Save, erases its memory on a memory
// format and confirms it after a delay, records every byte, hands block transfers to a
// TransferReceiver and can be unplugged and plugged in again under a new device name.
#pragma once

#include "simulator/fake_ports.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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

class GaugeSimulator {
public:
    // Plugs in at once; listed in `ports` (when given) with the gauge's ids.
    explicit GaugeSimulator(FakePorts* ports = nullptr, int usb_pid = 0x5740);
    // Plays the gauge on an existing terminal device instead, such as the
    // device end of a simulated USB port; unplug and replug don't apply.
    struct AttachTo {
        QString path;
    };
    explicit GaugeSimulator(const AttachTo& device_end);
    ~GaugeSimulator();
    GaugeSimulator(const GaugeSimulator&) = delete;
    GaugeSimulator& operator=(const GaugeSimulator&) = delete;

    // The slave end's device name, e.g. /dev/pts/7.
    QString device() const;
    bool plugged() const;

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

    // Bytes to the program, as they are / with a line feed / cut into
    // `pieces` parts sent `gap_ms` apart.
    void send(const QByteArray& bytes, int delay_ms = 0);
    void send_line(const QByteArray& line, int delay_ms = 0);
    void send_split(const QByteArray& bytes, int pieces, int gap_ms);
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

    // Hangs up the pty and leaves the port list.
    void unplug();
    // A new pty under a device name other than the last one, listed again.
    void replug();

    // Processes Qt events until `done()` holds or the time is up.
    static bool wait_until(const std::function<bool()>& done, int timeout_ms);

private:
    class Wire;
    struct Pending {
        std::chrono::steady_clock::time_point due;
        QByteArray bytes;
    };

    void open_pty(const QString& avoid_name);
    void close_pty();
    void start_thread();
    void stop_thread();
    void run();
    void handle_bytes(const QByteArray& bytes);
    void handle_line(const QByteArray& line);
    void write_now(const QByteArray& bytes);
    void schedule(const QByteArray& bytes, int delay_ms);
    // Queues a confirmation line as often as the repeat switch says; mutex_ held.
    void confirm(const QByteArray& line, std::chrono::steady_clock::time_point due);

    FakePorts* ports_;
    int usb_pid_;
    int master_fd_ = -1;
    int slave_fd_ = -1;
    QString device_;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;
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
