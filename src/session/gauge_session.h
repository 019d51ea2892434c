// The gauge as the window works with it: one object that owns the link and
// everything that runs on it, and says through its signals what happens
// there. It looks for the gauge's port once a second and supervises it,
// polls the open port every 50 ms (only while a link is open) and hands each
// received line on, writes the commands and waits for their confirmations,
// runs the block transfers of the logo and the firmware, and turns away what
// would disturb a transfer.
// No widgets: the window listens and shows what the signals say.
//
// Everything runs on the user-interface thread. A block transfer runs inside
// the call that starts it and blocks the thread; pending events run only in
// its progress reports, where the timers fire, the poll may read lines from
// the same port and the supervision may close the link.
#pragma once

#include "device/awaited_confirmations.h"
#include "link/serial_port.h"
#include "link/usb_com_detector.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QTimer;
struct PidsBlock;

// The five availability-mask keys, each with its last received text.
using PidMasksHex = std::vector<std::pair<QString, std::optional<QString>>>;

class GaugeSession : public QObject {
    Q_OBJECT

public:
    // How long a written command waits for its confirmation before it is
    // reported unconfirmed (tests shorten them).
    struct ConfirmationTimeouts {
        int save_ms = 5000;     // a parameter Save or a PID reset
        int format_ms = 120000; // a memory format
    };

    // The two images that go to the gauge as a block transfer.
    enum class Upload { Logo, Firmware };
    Q_ENUM(Upload)

    // How a block transfer ended.
    enum class TransferEnd {
        Sent,      // the whole image went through
        Failed,    // the transfer or the port failed; the error text says why
        Unplugged, // the gauge went away before it was ready to receive
        Stopped,   // stopped for the close (stop()): told to nobody
    };
    Q_ENUM(TransferEnd)

    // Why an action is turned away while something holds the link.
    enum class Refusal {
        LinkBusy,     // it would write to the link in the middle of a transfer
        WouldHoldLink // a dialog opened now would hold the transfer in its event loop
    };
    Q_ENUM(Refusal)

    // `lister` and `factory`: the platform's port list and ports (tests
    // substitute both). `dialog_open`: whether a modal dialog is open now, a
    // nested event loop that may belong to an action holding the link.
    GaugeSession(PortLister lister, PortFactory factory, std::function<bool()> dialog_open,
                 QObject* parent = nullptr);
    ~GaugeSession() override;
    GaugeSession(const GaugeSession&) = delete;
    GaugeSession& operator=(const GaugeSession&) = delete;

    // Starts the supervision (every 1000 ms). The poll (every 50 ms) runs
    // from the opening of a link to its close.
    void start();
    // For good: the link closes, the timers stop, and nothing is started or
    // reported any more.
    void end();
    bool ended() const { return ended_; }

    // The link. Only the session changes these (tests set them up); the
    // window reads them.
    UsbComDetector detector;
    std::shared_ptr<SerialPort> serial; // shared: a running transfer keeps it alive
    std::optional<QString> current_com;
    QTimer* timer = nullptr;        // the supervision
    QTimer* serial_timer = nullptr; // the poll, active while a link is open

    // One supervision step: look for the gauge, or check that it is still there.
    void usb_task();
    void try_connect();
    void check_disconnect();
    // Closes the link (also when none is open) and clears its state; what
    // was still awaited on it is reported unconfirmed once this is done.
    void close_serial();
    // Hands on every line waiting on the link (and first those held back
    // during the last transfer), for at most 250 ms.
    void poll_serial();
    // Hands one received line on (decoded, trimmed, written after "RX:");
    // an empty line is skipped.
    void receive_line(const QByteArray& bytes);
    // Writes the Read request, if a port is assigned.
    void request_read_parameters();
    bool link_open() const;
    // The port of the link is still in the port list.
    bool link_listed() const;

    // What was written to the gauge and what it has told of the car.
    bool is_formatting = false;                  // a format is written, its confirmation awaited
    bool memory_was_reset = false;               // a PID reset or format since the last masks
    std::optional<std::set<int>> available_pids; // absent until masks arrive
    PidMasksHex pid_masks_hex;
    std::optional<QByteArray> firmware_bytes; // the image the release check downloaded

    ConfirmationTimeouts confirmation_timeouts;

    // The commands. Each writes to the assigned port and throws the port's
    // failure, which leaves everything as it was; once written, the
    // confirmation is awaited.
    // The parameter Save, after its "TX SAVE:" console line.
    void send_parameters(const QString& command);
    void reset_pids();
    // Written and flushed; the wait for an earlier format is given up.
    void format_memory();
    // Sends the gauge into its USB boot loader and closes the link.
    void enter_boot_loader();

    // A confirmation has arrived (the message has "SaveConfirmationMessage"):
    // taken for the oldest command awaited (confirmed), or, with none
    // awaited, only a console line. A confirmed memory format is followed by
    // a Read request, so that what the erased gauge holds shows.
    void take_confirmation();
    // The availability masks have arrived: their texts, the supported-PID
    // set (with the ethanol PID when `flex_sensor`), and the end of the
    // memory reset mark.
    void take_pid_masks(const PidsBlock& block, bool flex_sensor);
    // The flex sensor was checked or unchecked: the ethanol PID follows it in
    // the supported-PID set. False when there is no set yet.
    bool set_flex_sensor(bool present);

    // The block transfer: writes the announcing command, pauses 0.5 s and
    // sends `image` (transfer_started, transfer_progress, transfer_finished).
    // The link is held until transfer_finished's handlers have returned, so
    // what comes due meanwhile waits for the result to be shown. Needs an
    // open port; a command that can't be written ends it with a console line.
    void upload(Upload what, QByteArray image);
    // The progress report of the running transfer: transfer_progress, then
    // the pending events run.
    void _on_xmodem_progress(qint64 sent, qint64 total);
    // The block sender runs: it is the port's only reader.
    bool transfer_running() const { return running_transfer_.sender_running; }
    // What the running block sender sends; none while no sender runs.
    std::optional<Upload> running_upload() const {
        return running_transfer_.sender_running ? std::optional(running_transfer_.upload)
                                                : std::nullopt;
    }

    // For the window's close: true when nothing runs on the link any more.
    // Otherwise the running transfer is cancelled before its next block, and
    // may_close comes from the event loop once it has stopped.
    bool stop();

    // Transfers, DFU updates and release checks holding the link now.
    int busy_depth() const { return busy_depth_; }
    bool busy() const { return busy_depth_ > 0; }
    // True, after a console line naming `action` and refused(), while
    // something holds the link.
    bool refuse_while_busy(const char* action, Refusal why);

    // The release check (release_check_due, 10 s after each opening) can't
    // start while something holds the link or a modal dialog is open; it is
    // then put off (true), and comes due again once nothing holds it back
    // and a link is open. Checks put off meanwhile are the same check. After
    // end() no check comes due.
    bool put_off_release_check();
    bool release_check_pending() const;

signals:
    void connected();
    void disconnected();
    // Opening the port was refused to this user (the first refusal since it
    // last opened or failed for another reason); `hint` says what fixes it.
    void access_denied(const QString& device, const QString& hint);
    void line_received(const QString& line);
    void confirmed(ConfirmedCommand command);
    // Commands never confirmed, in time or before their link closed; told
    // once no transfer holds the link.
    void unconfirmed(const std::vector<ConfirmedCommand>& commands, bool link_closed);
    // The wait for a memory format is over (confirmed, overdue, link closed,
    // or a new format written).
    void format_wait_over();
    // After the announcing command and its pause, before the first block.
    void transfer_started(GaugeSession::Upload what);
    void transfer_progress(qint64 sent, qint64 total);
    void transfer_finished(GaugeSession::Upload what, GaugeSession::TransferEnd end,
                           const QString& error);
    void refused(const QString& action, GaugeSession::Refusal why);
    void release_check_due();
    // The transfer that stop() cancelled has stopped.
    void may_close();

private:
    friend class TransferScope;

    // A command has been written: its confirmation is awaited.
    void await_confirmation(ConfirmedCommand command);
    void end_format_wait();
    // Tells `commands` unconfirmed once no transfer holds the link.
    void report_unconfirmed(const std::vector<ConfirmedCommand>& commands, bool link_closed);
    // Runs the block sender with the progress report, cancellation and held
    // lines.
    TransferEnd send_image(SerialPort& port, const QByteArray& image, Upload what, QString& error);

    // The reports put off while something holds the link: each runs, in
    // the order put off, once what it waits for is over.
    enum class Wait { Transfer, TransferOrDialog };
    void when_free(Wait wait, const char* name, std::function<void()> run);
    bool must_wait(Wait wait) const;
    void run_put_off();
    void retry_put_off_later();
    // TransferScope's.
    void hold() { ++busy_depth_; }
    void release();

    struct PortAccess {
        PortLister list;
        PortFactory make;
        // Set once the permission hint has been given for the refusals since
        // the port last opened or failed for another reason.
        bool access_hint_given = false;
    };
    PortAccess ports_;
    std::function<bool()> dialog_open_;

    // The block transfer running on the link.
    struct RunningTransfer {
        // The block sender runs and is the only reader of the port: the poll
        // leaves the port alone, and message lines the sender sets aside
        // wait in `held_lines` until the poll after the transfer hands them on.
        bool sender_running = false;
        Upload upload = Upload::Logo;
        QList<QByteArray> held_lines;
        // Set to stop the transfer before its next block.
        std::atomic<bool> cancel{false};
        // stop() asked for it: the transfer ends told to nobody, then may_close.
        bool stop_requested = false;
    };
    RunningTransfer running_transfer_;

    struct PutOff {
        Wait wait;
        const char* name;
        std::function<void()> run;
        bool release_check;
    };
    std::vector<PutOff> put_off_;
    bool retry_scheduled_ = false;
    int busy_depth_ = 0;

    AwaitedConfirmations awaited_confirmations_;
    bool ended_ = false;
};

// Marks a block transfer, DFU update or release check as holding the link
// for its lifetime.
class TransferScope {
public:
    explicit TransferScope(GaugeSession& session);
    ~TransferScope();
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;

private:
    GaugeSession& session_;
};
