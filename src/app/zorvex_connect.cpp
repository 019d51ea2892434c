// MainWindow: construction and wiring, the link as the window shows it
// (status, access hint, the form when it closes) and the About box.
#include "app/zorvex_connect.h"

#include "app/pictures.h"
#include "app/read_question.h"
#include "app/screen_fit.h"
#include "app/texts.h"
#include "app/window_access.h"
#include "app/zorvex_page_view.h"
#include "app/zorvex_pid_ui.h"
#include "app/zorvex_read_handler.h"
#include "app/zorvex_ui_reset.h"
#include "common/build_settings.h"
#include "common/guard.h"
#include "ui_zorvex_connect.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

void register_resources() {
    Q_INIT_RESOURCE(resources);
}

namespace {

// A modal dialog is open: a nested event loop that may belong to an action
// holding the link.
bool modal_dialog_open() {
    return QApplication::activeModalWidget() != nullptr;
}

} // namespace

MainWindow::MainWindow(PortLister lister, PortFactory factory, bool demo)
    : QMainWindow(nullptr), ui(std::make_unique<Ui_MainWindow>()), demo_mode(demo) {
    ui->setupUi(this);
    // The layout's two pictures, from pixels decoded when the program was
    // built: the same pixels as the resources, without the image plugins.
    setWindowIcon(window_icon());
    ui->label->setPixmap(gauge_face());
    name_widgets_for_screen_readers(*ui);
    set_up_keyboard(*ui);

    // The document starts unbound and clean with no pages; the session
    // without a link, the supported-PID set and the masks not yet received.
    session_ = new GaugeSession(std::move(lister), std::move(factory), modal_dialog_open, this);

    setup_pid_combos();
    show_first_page_view(document_, *ui);

    setWindowTitle(texts::WINDOW_TITLE);
    setFixedSize(size());
    fit_to_screen(*this, *ui);
    update_window_title();

    ui->label_DeviceConnected->setText(texts::STATUS_DISCONNECTED);
    if (demo_mode) // room for "Conectado (demonstração)"
        ui->label_DeviceConnected->resize(260, ui->label_DeviceConnected->height());
    ui->label_LedUsbConection->setStyleSheet(QString::fromLatin1(LED_RED));
    transfers_.show_status_in(ui->statusbar);

    // Every handler is guarded under its own name: an exception it lets out
    // ends that handler only, with a console line naming it.
    const auto wire = [this](auto* sender, auto signal, const char* name, auto handler) {
        connect(sender, signal, this, guarded(name, std::move(handler)));
    };

    // The supervision and the poll run from the first turn of the event loop.
    session_->start();
    GaugeSession* const s = session_;
    wire(s, &GaugeSession::connected, "set_connected", [this] {
        // A hint still on show has been followed.
        if (access_hint_box_)
            access_hint_box_->close();
        set_connected(true);
    });
    wire(s, &GaugeSession::disconnected, "close_serial", [this] { show_link_lost(); });
    wire(s, &GaugeSession::access_denied, "show_access_hint",
         [this](const QString& device, const QString& hint) { show_access_hint(device, hint); });
    read_question_ = new ReadQuestion(this);
    // A Read, or the answer about one, may change the unsaved mark either way.
    wire(s, &GaugeSession::line_received, "handle_read_response", [this](const QString& line) {
        handle_read_response(read_target(), line);
        update_window_title();
    });
    wire(read_question_, &ReadQuestion::answered, "answer_read_question", [this](bool load) {
        answer_read_question(read_target(), load);
        update_window_title();
    });
    wire(s, &GaugeSession::confirmed, "on_save_success",
         [this](ConfirmedCommand command) { on_save_success(command); });
    wire(s, &GaugeSession::unconfirmed, "warn_unconfirmed",
         [this](const std::vector<ConfirmedCommand>& commands, bool link_closed) {
             warn_unconfirmed(commands, link_closed);
         });
    wire(s, &GaugeSession::format_wait_over, "end_format_wait", [this] { end_format_wait(); });
    wire(s, &GaugeSession::transfer_started, "transfer_started",
         [this](GaugeSession::Upload what) { transfers_.started(what); });
    wire(s, &GaugeSession::transfer_progress, "_on_xmodem_progress",
         [this](qint64 sent, qint64 total) { transfers_.progress(sent, total); });
    wire(s, &GaugeSession::transfer_finished, "transfer_finished",
         [this](GaugeSession::Upload, GaugeSession::TransferEnd end, const QString& error) {
             // A close that asked about this transfer is moot once the
             // transfer has ended by itself; its end shows instead, and no
             // question stays open beside it.
             if (end != GaugeSession::TransferEnd::Stopped)
                 withdraw_close_question();
             transfers_.finished(end, error);
         });
    wire(s, &GaugeSession::refused, "refused", [this] { transfers_.bring_back(); });
    wire(s, &GaugeSession::release_check_due, "check_firmware_available",
         [this] { check_firmware_available(); });
    wire(s, &GaugeSession::may_close, "close", [this] { close(); });

    // Qt calls the slots of one signal in the order of connection; the order
    // below is relied on (boost options before the unsaved mark, the mark
    // before the flex handler).
    wire(ui->actionAlterar_foto, &QAction::triggered, "on_change_photo",
         [this] { on_change_photo(); });
    wire(ui->pushButton_ConfigParameters, &QPushButton::clicked, "on_save_parameters",
         [this] { on_save_parameters(); });
    wire(ui->checkBox_BoostSensorPresent, &QCheckBox::toggled, "on_boost_sensor_toggled",
         [this](bool checked) { on_boost_sensor_toggled(checked); });
    wire(ui->actionBOOT, &QAction::triggered, "on_action_boot", [this] { on_action_boot(); });
    wire(ui->actionSobre, &QAction::triggered, "show_about", [this] { show_about(); });
    wire(ui->actionResetar_PIDs, &QAction::triggered, "reset_pids", [this] { reset_pids(); });
    wire(ui->actionFormatar_memoria, &QAction::triggered, "on_memory_format",
         [this] { on_memory_format(); });
    wire(ui->pushButton_PIDs, &QPushButton::clicked, "EstherEggPIDs", [this] { EstherEggPIDs(); });
    wire(ui->pushButton_NextPage, &QPushButton::clicked, "go_next_page",
         [this] { go_next_page(document_, *ui); });
    wire(ui->pushButton_PrevPage, &QPushButton::clicked, "go_prev_page",
         [this] { go_prev_page(document_, *ui); });
    wire(ui->lineEdit_PagesNumber, &QLineEdit::editingFinished, "on_pages_number_changed",
         [this] { apply_typed_page_count(document_, *ui); });
    // The file actions see a page count typed when their shortcut came.
    const auto after_edit = [this](auto action) {
        return [this, action] {
            apply_typed_page_count(document_, *ui);
            (this->*action)();
        };
    };
    wire(ui->actionNovo, &QAction::triggered, "action_new", after_edit(&MainWindow::action_new));
    wire(ui->actionAbrir, &QAction::triggered, "action_open", after_edit(&MainWindow::action_open));
    wire(ui->actionSalvar, &QAction::triggered, "action_save",
         after_edit(&MainWindow::action_save));
    wire(ui->actionSalvar_Como, &QAction::triggered, "action_save_as",
         after_edit(&MainWindow::action_save_as));

    // Every change of the form sets the unsaved mark, the program's own
    // included. The user's own changes are told apart by the signals the
    // program's setters don't send (textEdited, clicked, activated), so that
    // a Read shown or a form cleared is no work of the user's.
    const auto dirty = [this] { mark_dirty(); };
    const auto edited = [this] { document_.user_edits = true; };
    for (QLineEdit* field :
         {ui->lineEdit_PagesNumber, ui->lineEdit_RpmShiftlight, ui->lineEdit_TurboPressAlert,
          ui->lineEdit_HallmeterRichValue, ui->lineEdit_HallmeterLeanValue}) {
        wire(field, &QLineEdit::textChanged, "mark_dirty", dirty);
        wire(field, &QLineEdit::textEdited, "user_edits", edited);
    }
    for (QAbstractButton* box : {static_cast<QAbstractButton*>(ui->checkBox_ZeroPeakTurbo),
                                 static_cast<QAbstractButton*>(ui->checkBox_BlinkShiftlight),
                                 static_cast<QAbstractButton*>(ui->checkBox_FlexSensorPresent),
                                 static_cast<QAbstractButton*>(ui->checkBox_BoostSensorPresent),
                                 static_cast<QAbstractButton*>(ui->radioButton_Boost3barOption),
                                 static_cast<QAbstractButton*>(ui->radioButton_Boost5barOption),
                                 static_cast<QAbstractButton*>(ui->radioButton_BoostX300Option)}) {
        wire(box, &QAbstractButton::toggled, "mark_dirty", dirty);
        wire(box, &QAbstractButton::clicked, "user_edits", edited);
    }
    for (QComboBox* combo : slot_combos(*ui)) {
        wire(combo, &QComboBox::activated, "mark_dirty", dirty);
        wire(combo, &QComboBox::activated, "user_edits", edited);
    }
    wire(ui->checkBox_FlexSensorPresent, &QCheckBox::toggled, "on_flex_sensor_toggled",
         [this](bool checked) { on_flex_sensor_toggled(checked); });
}

MainWindow::~MainWindow() {
    // The members go before QWidget's destructor hides the children, and a
    // focused field would then still finish its edit into the handlers.
    session_->timer->stop();
    session_->serial_timer->stop();
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

void MainWindow::set_connected(bool connected) {
    ui->label_LedUsbConection->setStyleSheet(QString::fromLatin1(connected ? LED_GREEN : LED_RED));
    name_status_light(*ui, connected);
    if (connected && demo_mode)
        ui->label_DeviceConnected->setText(texts::STATUS_CONNECTED_DEMO);
    else
        ui->label_DeviceConnected->setText(connected ? texts::STATUS_CONNECTED
                                                     : texts::STATUS_DISCONNECTED);
}

ReadTarget MainWindow::read_target() {
    return {*ui, document_, *session_, read_question_};
}

// The link has closed: the state shows, and after a memory reset the
// selectors offer nothing until the next masks arrive. A question about the
// gauge's values ends as kept. The form is cleared, unless it holds the
// user's work (a bound file or edits): then only what showed the gauge (its
// software and serial number) goes, and the page on show is stored before
// the selectors are emptied. The form reset comes last: when it unchecks the
// flex box, the flex handler rebuilds the selectors from the supported-PID
// set as the session left it.
void MainWindow::show_link_lost() {
    set_connected(false);
    drop_read_question(read_target());
    const bool keep = document_.holds_work();
    if (session_->memory_was_reset) {
        if (keep)
            save_ui_to_current_page(document_, *ui);
        block_all_pid_combos();
    }
    if (keep) {
        ui->label_FirmwareVersion->clear();
        ui->label_SerialNumber->clear();
    } else {
        reset_ui(*ui);
    }
}

// The user at the desk may have no console: the hint shows in a box as well,
// one that leaves the window and its session's timers going while it is open.
void MainWindow::show_access_hint(const QString& device, const QString& hint) {
    if (access_hint_box_ && access_hint_box_->isVisible()) {
        access_hint_box_->raise();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, texts::DEVICE_ACCESS_TITLE,
                                texts::DEVICE_ACCESS_REFUSED.arg(device), QMessageBox::Ok, this);
    box->setInformativeText(hint);
    box->setWindowModality(Qt::NonModal);
    connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
    access_hint_box_ = box;
    box->show();
}

void MainWindow::show_about() {
    if (refuse_while_busy("Sobre", GaugeSession::Refusal::WouldHoldLink, texts::ABOUT_REFUSED))
        return;
    const QString url = QString::fromUtf8(ZORVEX_WEBSITE_URL);
    QMessageBox box(this);
    box.setWindowTitle(texts::ABOUT_TITLE);
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::RichText);
    box.setText(texts::ABOUT_TEXT.arg(QString::fromLatin1(SW_VERSION), url));
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.setStandardButtons(QMessageBox::Ok);
    box.setMinimumWidth(500);
    if (auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        text->setOpenExternalLinks(true);
    box.exec();
}

void MainWindow::show_failure(const QString& text, const QString& title) {
    QMessageBox::critical(this, title, text);
}

void MainWindow::show_failure(const std::exception& error, const QString& title) {
    show_failure(QString::fromUtf8(error.what()), title);
}

bool MainWindow::refuse_while_busy(const char* action, GaugeSession::Refusal why,
                                   const QString& told) {
    if (!session_->refuse_while_busy(action, why))
        return false;
    transfers_.refused(told);
    return true;
}

QString MainWindow::caption(const QAction* action) {
    // The letter marked for the keyboard ("&Novo") is not part of it.
    QString text = action->text();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'&')
            text.remove(i, 1); // "&&" leaves one
    return text;
}

bool MainWindow::require_link(LinkCheck check, const QString& title, const QString& text) {
    if (check == LinkCheck::Open ? session_->link_open() : session_->serial != nullptr)
        return true;
    QMessageBox::warning(this, title, text);
    return false;
}
