// The main window: it owns every piece of run-time state (device link, page
// cache, supported-PID set, document state, open dialogs) and the handlers of
// its menu actions and buttons. The work without widgets (messages, pages,
// files, transfers, firmware) is in the layers below and speaks in values;
// the window's own modules in app/ (read handler, page view, slot selectors,
// form appliers) are free functions that take the window, or its form.
#pragma once

#include "app/texts.h"
#include "common/build_settings.h"
#include "device/awaited_confirmations.h"
#include "device/form_state.h"
#include "link/serial_port.h"
#include "link/usb_com_detector.h"
#include "pages/zorvex_pages.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QCloseEvent;
class QMessageBox;
class QObject;
class QTimer;
class Ui_MainWindow;
struct SendOptions;
class XmodemProgressDialog;
class SpinnerDialog;

inline constexpr const char* LED_RED = "QLabel { background-color: #c0392b; border-radius: 7px; }";
inline constexpr const char* LED_GREEN =
    "QLabel { background-color: #27ae60; border-radius: 7px; }";

// Registers the embedded pictures; call before any widget exists.
void register_resources();

// The five availability-mask keys, each with its last received text.
using PidMasksHex = std::vector<std::pair<QString, std::optional<QString>>>;

class MainWindow;

// The block transfers and DFU updates that hold the link now, and the release
// check that came due meanwhile. The check is started by a timer, so it can
// come due inside a running transfer or modal dialog; it then waits instead
// of starting a second transfer on the link inside the first.
class TransferActivity {
public:
    // `owner`: the context of the put-off check's retries. `run_check`: the
    // check once nothing holds it back any longer.
    TransferActivity(QObject* owner, std::function<void()> run_check);
    TransferActivity(const TransferActivity&) = delete;
    TransferActivity& operator=(const TransferActivity&) = delete;

    // Transfers and DFU updates running now (see TransferScope).
    int depth() const { return depth_; }
    bool running() const { return depth_ > 0; }
    bool check_pending() const { return check_pending_; }

    // A transfer or DFU update holds the link, or one of our modal dialogs
    // is open (a nested event loop that may belong to such an action).
    bool check_must_wait() const;
    // Puts the release check off until nothing holds it back.
    void defer_check();

private:
    friend class TransferScope;
    void begin() { ++depth_; }
    void end();
    void try_deferred_check(bool keep_trying);

    QObject* owner_;
    std::function<void()> run_check_;
    int depth_ = 0;
    bool check_pending_ = false;
};

// Marks a block transfer or DFU update as running for its lifetime.
class TransferScope {
public:
    explicit TransferScope(MainWindow& window);
    ~TransferScope();
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;

private:
    TransferActivity& activity_;
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // `demo`: the window of the demonstration (a simulated gauge behind the
    // lister): its title and status say so, and BOOT starts no update.
    explicit MainWindow(PortLister lister = list_system_ports,
                        PortFactory port_factory = make_system_port, bool demo = false);
    ~MainWindow() override;

    // Device link.
    void usb_task();
    void set_connected(bool connected);
    void try_connect();
    void check_disconnect();
    void close_serial();
    void poll_serial();
    // Hands one received line to the message handler (decoded, trimmed,
    // written after "RX:"); an empty line is skipped.
    void receive_line(const QByteArray& bytes);

    // Owner logo.
    void on_change_photo();
    void _on_xmodem_progress(qint64 sent, qint64 total);
    // Runs one block transfer on `port` with the window's progress report,
    // cancellation and held-back lines (see RunningTransfer). Returns false
    // when the window was closed meanwhile: the transfer was cancelled, and
    // the caller shows nothing more. Throws the transfer's failure otherwise.
    bool send_image(SerialPort& port, const QByteArray& image, SendOptions options);

    // The parameter form's state as a value (what a Save is built from).
    FormState form_state() const;

    // Device messages and commands.
    void request_read_parameters();
    void on_save_parameters();
    void reset_pids();
    void setup_pid_combos();
    void on_save_success();
    void on_boost_sensor_toggled(bool checked);

    // Firmware.
    void check_firmware_available();
    void start_firmware_update();
    void on_action_boot();

    void show_about();
    void on_memory_format();

    // Slot selectors.
    void clear_available_pids();
    void block_all_pid_combos();

    // Setup files.
    nlohmann::ordered_json collect_zvcf_data();
    void apply_zvcf_data(const nlohmann::ordered_json& data);
    void action_new();
    void action_open();
    void action_save();
    void action_save_as();
    void update_window_title();
    void mark_dirty();

    void on_flex_sensor_toggled(bool checked);
    void EstherEggPIDs();

    // Fields, in the order the constructor sets them.
    std::unique_ptr<Ui_MainWindow> ui;
    bool is_formatting = false;
    bool memory_was_reset = false;
    std::optional<std::set<int>> available_pids;
    std::optional<QString> current_zvcf_path;
    bool is_dirty = false;
    int current_page = 0;
    int page_qtd = 0;
    PageCache screens_cache;
    UsbComDetector detector;
    std::shared_ptr<SerialPort> serial; // shared: a running transfer keeps it alive
    std::optional<QString> current_com;
    QTimer* timer = nullptr;
    QTimer* serial_timer = nullptr;
    PidMasksHex pid_masks_hex;
    QPointer<XmodemProgressDialog> progress_dialog;
    QPointer<XmodemProgressDialog> dfu_dialog;
    QPointer<SpinnerDialog> spinner;
    std::optional<QByteArray> firmware_bytes;

    const bool demo_mode;

    // How long a command written to the gauge waits for its confirmation
    // before the user is warned that it is unconfirmed (tests shorten them).
    struct ConfirmationTimeouts {
        int save_ms = 5000;     // a parameter Save or a PID reset
        int format_ms = 120000; // a memory format
    };
    ConfirmationTimeouts confirmation_timeouts;

    // Transfers and DFU updates holding the link, and the release check
    // waiting for them.
    const TransferActivity& transfer_activity() const { return transfer_activity_; }

    // A failed action told in a critical box: `text`, or the exception's own
    // description.
    void show_failure(const QString& text, const QString& title = texts::ERROR_TITLE);
    void show_failure(const std::exception& error, const QString& title = texts::ERROR_TITLE);

    // Ends the window as a close does when the user answers No to the
    // unsaved-changes question: nothing is saved or asked, a running
    // transfer is cancelled (the close then waits for it to stop), the link
    // closes and the window goes.
    void close_without_saving();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TransferScope;

    // What an action that needs the gauge asks of the link: the port only
    // assigned, or still open as well.
    enum class LinkCheck { Present, Open };
    // False, after a warning box (`title`, `text`), when the link an action
    // needs isn't there.
    bool require_link(LinkCheck check = LinkCheck::Open, const QString& title = texts::ERROR_TITLE,
                      const QString& text = texts::NOT_CONNECTED_SENTENCE);
    bool link_open() const;
    // The port of the link is still in the port list.
    bool link_listed() const;
    // True (after a console line naming `action`) while a transfer holds the link.
    bool link_busy(const char* action);
    // True (after a console line naming `action`) while a transfer, download
    // or DFU update runs: a dialog opened now would hold it inside the
    // dialog's event loop, so actions that open one are turned away.
    bool dialog_refused(const char* action);

    // A command has been written: its confirmation is awaited, and the user
    // is warned when it doesn't come in time (confirmation_timeouts).
    void await_confirmation(ConfirmedCommand command);
    // Tells the user that `commands` were never confirmed, in time or before
    // the link closed (`link_closed`); put off while a transfer runs.
    void warn_unconfirmed(const std::vector<ConfirmedCommand>& commands, bool link_closed);
    // The wait for a memory format is over: the busy dialog closes.
    void end_format_wait();

    // The platform seam: lists the ports and makes the port of the device
    // link (tests substitute both).
    struct PortAccess {
        PortLister list;
        PortFactory make;
        // Set once the permission hint has been given for the refusals since
        // the port last opened or failed for another reason.
        bool access_hint_given = false;
    };
    PortAccess ports_;
    // The permission hint in the window: a box that holds nothing back.
    void show_access_hint(const QString& device);
    QPointer<QMessageBox> access_hint_box_;

    // The block transfer running on the link, as the window sees it.
    struct RunningTransfer {
        // The block sender runs and is the only reader of the port: the poll
        // leaves the port alone, and message lines the sender sets aside
        // wait in `held_lines` until the poll after the transfer hands them on.
        bool sender_running = false;
        QList<QByteArray> held_lines;
        // Set to stop the transfer before its next block.
        std::atomic<bool> cancel{false};
        // The window was closed during the transfer: the close is done once
        // the transfer has stopped.
        bool close_after = false;
    };
    RunningTransfer running_transfer_;
    TransferActivity transfer_activity_;

    // What the next close event does about unsaved changes: ask, or what the
    // user has answered already.
    enum class CloseChoice { Ask, Save, Discard };
    CloseChoice close_choice_ = CloseChoice::Ask;
    // The unsaved-changes question of a close asked during a transfer; it
    // doesn't hold the transfer, which goes on while it is open.
    void ask_close_question_later();
    QPointer<QMessageBox> close_question_;
    // The close once the answer is in and no transfer runs any more.
    void finish_close();

    // The window has been closed for good: nothing more is started or shown.
    bool window_closed_ = false;
    // The Saves, PID resets and formats whose confirmation is awaited.
    AwaitedConfirmations awaited_confirmations_;
};
