// The main window: the widgets, their wiring and the boxes. What runs on the
// gauge (the link, the commands and their confirmations, the transfers) is
// the window's GaugeSession, which says through its signals what happens
// there; the setup on show is the window's SetupDocument, with the form's
// values in the widgets. The window's own modules in app/ (read handler, page
// view, slot selectors, form appliers) are free functions that take the
// document, the session and the form, never the window.
#pragma once

#include "app/texts.h"
#include "app/transfer_display.h"
#include "device/awaited_confirmations.h"
#include "device/form_state.h"
#include "link/serial_port.h"
#include "session/gauge_session.h"
#include "session/setup_document.h"

#include <nlohmann/json.hpp>

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <vector>

class QAction;
class QCloseEvent;
class QMessageBox;
class ReadQuestion;
class Ui_MainWindow;
struct ReadTarget;
class XmodemProgressDialog;
class SpinnerDialog;
struct ZvcfDocument;

inline constexpr const char* LED_RED = "QLabel { background-color: #c0392b; border-radius: 7px; }";
inline constexpr const char* LED_GREEN =
    "QLabel { background-color: #27ae60; border-radius: 7px; }";

// Registers the embedded pictures; call before any widget exists.
void register_resources();

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // `demo`: the window of the demonstration (a simulated gauge behind the
    // lister): its title and status say so, and BOOT starts no update.
    explicit MainWindow(PortLister lister = list_system_ports,
                        PortFactory port_factory = make_system_port, bool demo = false);
    ~MainWindow() override;

    // What the window works on, and the form its modules take (for the
    // tests and the fuzz drivers, which see the window from outside).
    GaugeSession& session() { return *session_; }
    const GaugeSession& session() const { return *session_; }
    SetupDocument& document() { return document_; }
    const SetupDocument& document() const { return document_; }
    Ui_MainWindow& form() { return *ui; }

    // The dialogs of the actions, kept until the action runs again.
    struct Dialogs {
        // The logo upload's, the firmware download's and the flash's.
        QPointer<XmodemProgressDialog> progress_dialog;
        QPointer<XmodemProgressDialog> dfu_dialog;
        // The busy dialog of a memory format awaiting its confirmation.
        QPointer<SpinnerDialog> spinner;
    };
    Dialogs& dialogs() { return dialogs_; }

    // The status light and text.
    void set_connected(bool connected);

    // Owner logo.
    void on_change_photo();

    // The parameter form's state as a value (what a Save is built from).
    FormState form_state() const;

    // Device commands.
    void on_save_parameters();
    void reset_pids();
    void on_memory_format();
    void on_boost_sensor_toggled(bool checked);

    // Firmware.
    void check_firmware_available();
    void start_firmware_update();
    void on_action_boot();

    void show_about();

    // Slot selectors.
    void setup_pid_combos();
    void clear_available_pids();
    void block_all_pid_combos();
    void on_flex_sensor_toggled(bool checked);
    void EstherEggPIDs();

    // Setup files.
    nlohmann::ordered_json collect_zvcf_data();
    void apply_zvcf_data(const nlohmann::ordered_json& data);
    void action_new();
    void action_open();
    // Abrir after its file dialog: reads, checks and applies the setup file
    // at `path` and binds the document to it; a refused file is told in a box.
    void open_zvcf_file(const QString& path);
    // True once the setup is written to its file: false when the Save As
    // dialog was cancelled, the file couldn't be written (told in a box) or
    // the save was turned away.
    bool action_save();
    bool action_save_as();
    void update_window_title();
    void mark_dirty();

    // Ends the window as a close does when the user answers No to the
    // unsaved-changes question and lets a running transfer be stopped:
    // nothing is saved or asked (a question of a close still open goes), a
    // running transfer is cancelled (the close then waits for it to stop),
    // the link closes and the window goes.
    void close_without_saving();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // What an action that needs the gauge asks of the link: the port only
    // assigned, or still open as well.
    enum class LinkCheck { Present, Open };
    // True while a transfer or update holds the link: `action` is turned
    // away (its console line names it), and the progress dialog of what
    // holds the link comes back saying so (`told`: what wasn't done, and
    // why). `caption` gives an action's caption as the window shows it.
    bool refuse_while_busy(const char* action, GaugeSession::Refusal why, const QString& told);
    static QString caption(const QAction* action);
    // False, after a warning box (`title`, `text`), when the link an action
    // needs isn't there.
    bool require_link(LinkCheck check = LinkCheck::Open, const QString& title = texts::ERROR_TITLE,
                      const QString& text = texts::NOT_CONNECTED_SENTENCE);
    // A failed action told in a critical box: `text`, or the exception's own
    // description.
    void show_failure(const QString& text, const QString& title = texts::ERROR_TITLE);
    void show_failure(const std::exception& error, const QString& title = texts::ERROR_TITLE);

    // What a received line works on, with the question before a Read
    // replaces the work on show.
    ReadTarget read_target();

    // What the session says.
    void show_link_lost();
    void show_access_hint(const QString& device, const QString& hint);
    void on_save_success(ConfirmedCommand command);
    void warn_unconfirmed(const std::vector<ConfirmedCommand>& commands, bool link_closed);
    void end_format_wait();

    // An opened setup file into the document and the form.
    void apply_setup(ZvcfDocument file);
    // What becomes of unsaved changes before the setup on show is left: the
    // window closes, or Novo or Abrir replaces it.
    enum class Leaving { Close, Replace };
    // The answers: Yes, No, and Cancel (also Escape and the box closed).
    enum class Unsaved { Save, Discard, Stay };
    // The unsaved-changes question; with nothing unsaved nothing is asked
    // (Discard). It runs its own event loop, so a close during a transfer
    // asks in a box of its own instead (ask_close_question_later).
    Unsaved ask_unsaved_changes(Leaving leaving);
    // Before Novo or Abrir replaces the setup: true when it may go on (after
    // No, or after Yes once the setup is written).
    bool unsaved_changes_settled();

    // A close goes through these steps, each once: a running transfer may
    // be stopped (asked while one runs), unsaved changes are settled (asked
    // while there are any), the transfer stops, the setup is saved if so
    // answered. True when the window may go now; false while it waits for
    // an answer or for the transfer to stop, and when it stays.
    bool close_may_go_on();
    // The questions a close asks while a transfer runs: each in a box of its
    // own that doesn't hold the transfer, which goes on while it is open.
    enum class CloseQuestion { StopTransfer, Unsaved };
    void ask_close_question_later(CloseQuestion question);
    // The close's question still open goes unanswered, and the close with it.
    void withdraw_close_question();
    // The close once the answers are in and nothing runs on the link any more.
    void finish_close();

    std::unique_ptr<Ui_MainWindow> ui;
    SetupDocument document_;
    GaugeSession* session_ = nullptr;       // a child of the window
    ReadQuestion* read_question_ = nullptr; // a child of the window
    Dialogs dialogs_;
    TransferDisplay transfers_{this, dialogs_.progress_dialog, dialogs_.dfu_dialog};
    const bool demo_mode;
    // The permission hint in the window: a box that holds nothing back.
    QPointer<QMessageBox> access_hint_box_;

    // What the close under way has been answered so far: whether a running
    // transfer may be stopped, and what becomes of unsaved changes (ask, or
    // the answer). Back to the start once the close is done or refused.
    enum class CloseChoice { Ask, Save, Discard };
    struct CloseAnswers {
        bool stop_transfer = false;
        CloseChoice unsaved = CloseChoice::Ask;
    };
    CloseAnswers close_answers_;
    QPointer<QMessageBox> close_question_;
};
