// MainWindow: construction and wiring, the device link (finding, opening,
// supervising and polling the gauge) and the About box.
#include "app/zorvex_connect.h"

#include "app/pictures.h"
#include "app/screen_fit.h"
#include "app/spinner_dialog.h"
#include "app/texts.h"
#include "app/window_access.h"
#include "app/xmodem_progress_dialog.h"
#include "app/zorvex_page_view.h"
#include "app/zorvex_read_handler.h"
#include "app/zorvex_ui_reset.h"
#include "common/build_settings.h"
#include "common/console.h"
#include "common/guard.h"
#include "common/utf8.h"
#include "device/zorvex_params.h"
#include "link/device_access.h"
#include "link/gauge_usb_ids.h"
#include "ui_zorvex_connect.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

void register_resources() {
    Q_INIT_RESOURCE(resources);
}

MainWindow::MainWindow(PortLister lister, PortFactory factory, bool demo)
    : QMainWindow(nullptr), ui(std::make_unique<Ui_MainWindow>()),
      detector(GAUGE_USB_VID, {GAUGE_USB_PIDS.begin(), GAUGE_USB_PIDS.end()}, std::nullopt, 800,
               lister),
      demo_mode(demo), ports_{std::move(lister), std::move(factory)},
      // A put-off release check is for the link it came due on: none is
      // asked once that link has gone.
      transfer_activity_(this, [this] {
          if (link_open())
              check_firmware_available();
      }) {
    ui->setupUi(this);
    // The layout's two pictures, from pixels decoded when the program was
    // built: the same pixels as the resources, without the image plugins.
    setWindowIcon(window_icon());
    ui->label->setPixmap(gauge_face());
    name_widgets_for_screen_readers(*ui);
    set_up_keyboard(*ui);

    is_formatting = false;
    memory_was_reset = false;
    available_pids.reset();
    current_zvcf_path.reset();
    is_dirty = false;
    current_page = 0;
    page_qtd = 0;
    screens_cache = PageCache{};

    setup_pid_combos();

    setWindowTitle(texts::WINDOW_TITLE);
    setFixedSize(size());
    fit_to_screen(*this, *ui);
    update_window_title();

    ui->label_DeviceConnected->setText(texts::STATUS_DISCONNECTED);
    if (demo_mode) // room for "Conectado (demonstração)"
        ui->label_DeviceConnected->resize(260, ui->label_DeviceConnected->height());
    ui->label_LedUsbConection->setStyleSheet(QString::fromLatin1(LED_RED));

    serial.reset();
    current_com.reset();

    // Every handler is guarded under its own name: an exception it lets out
    // ends that handler only, with a console line naming it.
    const auto wire = [this](auto* sender, auto signal, const char* name, auto handler) {
        connect(sender, signal, this, guarded(name, std::move(handler)));
    };

    timer = new QTimer(this);
    wire(timer, &QTimer::timeout, "usb_task", [this] { usb_task(); });
    timer->start(1000);

    serial_timer = new QTimer(this);
    // Qt doesn't fire a timer again while its own slot runs, so a message box
    // opened while a line is handled would hold every further line back. Each
    // tick therefore only schedules the poll; a poll scheduled while a box is
    // open runs inside the box's event loop. Without a link a poll would end
    // at once, so none is scheduled.
    wire(serial_timer, &QTimer::timeout, "poll_serial", [this] {
        if (serial)
            QTimer::singleShot(0, this, guarded("poll_serial", [this] { poll_serial(); }));
    });
    serial_timer->start(50);

    pid_masks_hex = {{QStringLiteral("PIDs_01_20"), std::nullopt},
                     {QStringLiteral("PIDs_21_40"), std::nullopt},
                     {QStringLiteral("PIDs_41_60"), std::nullopt},
                     {QStringLiteral("PIDs_61_80"), std::nullopt},
                     {QStringLiteral("PIDs_81_A0"), std::nullopt}};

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
         [this] { go_next_page(*this); });
    wire(ui->pushButton_PrevPage, &QPushButton::clicked, "go_prev_page",
         [this] { go_prev_page(*this); });
    wire(ui->lineEdit_PagesNumber, &QLineEdit::editingFinished, "on_pages_number_changed",
         [this] { apply_typed_page_count(*this); });
    // The file actions see a page count typed when their shortcut came.
    const auto after_edit = [this](void (MainWindow::*action)()) {
        return [this, action] {
            apply_typed_page_count(*this);
            (this->*action)();
        };
    };
    wire(ui->actionNovo, &QAction::triggered, "action_new", after_edit(&MainWindow::action_new));
    wire(ui->actionAbrir, &QAction::triggered, "action_open", after_edit(&MainWindow::action_open));
    wire(ui->actionSalvar, &QAction::triggered, "action_save",
         after_edit(&MainWindow::action_save));
    wire(ui->actionSalvar_Como, &QAction::triggered, "action_save_as",
         after_edit(&MainWindow::action_save_as));

    const auto dirty = [this] { mark_dirty(); };
    for (QLineEdit* field :
         {ui->lineEdit_PagesNumber, ui->lineEdit_RpmShiftlight, ui->lineEdit_TurboPressAlert,
          ui->lineEdit_HallmeterRichValue, ui->lineEdit_HallmeterLeanValue})
        wire(field, &QLineEdit::textChanged, "mark_dirty", dirty);
    for (QAbstractButton* box : {static_cast<QAbstractButton*>(ui->checkBox_ZeroPeakTurbo),
                                 static_cast<QAbstractButton*>(ui->checkBox_BlinkShiftlight),
                                 static_cast<QAbstractButton*>(ui->checkBox_FlexSensorPresent),
                                 static_cast<QAbstractButton*>(ui->checkBox_BoostSensorPresent),
                                 static_cast<QAbstractButton*>(ui->radioButton_Boost3barOption),
                                 static_cast<QAbstractButton*>(ui->radioButton_Boost5barOption),
                                 static_cast<QAbstractButton*>(ui->radioButton_BoostX300Option)})
        wire(box, &QAbstractButton::toggled, "mark_dirty", dirty);
    for (QComboBox* combo : {static_cast<QComboBox*>(ui->comboBox_ExternArc),
                             static_cast<QComboBox*>(ui->comboBox_MainQuadrant),
                             static_cast<QComboBox*>(ui->comboBox_LeftSuperiorQuadrant),
                             static_cast<QComboBox*>(ui->comboBox_LeftInferiorQuadrant),
                             static_cast<QComboBox*>(ui->comboBox_RightSuperiorQuadrant),
                             static_cast<QComboBox*>(ui->comboBox_RightInferiorQuadrant)})
        wire(combo, &QComboBox::activated, "mark_dirty", dirty);
    wire(ui->checkBox_FlexSensorPresent, &QCheckBox::toggled, "on_flex_sensor_toggled",
         [this](bool checked) { on_flex_sensor_toggled(checked); });
}

MainWindow::~MainWindow() {
    // The members go before QWidget's destructor hides the children, and a
    // focused field would then still finish its edit into the handlers.
    timer->stop();
    serial_timer->stop();
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

void MainWindow::usb_task() {
    if (!serial)
        try_connect();
    else
        check_disconnect();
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

void MainWindow::try_connect() {
    const std::optional<QString> device = detector.find();
    if (!device || device->isEmpty()) {
        console_line(QStringLiteral("Procurando Zorvex..."));
        return;
    }
    console_line(QStringLiteral("Encontrado em ") + *device +
                 QStringLiteral(", abrindo serial..."));
    std::shared_ptr<SerialPort> port = ports_.make();
    try {
        port->open(*device, 115200, 0.1);
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro ao abrir serial: ") + QString::fromUtf8(e.what()));
        // The refusal repeats every second; what fixes it is said once, until
        // the port opens or fails for another reason.
        const bool denied = dynamic_cast<const SerialAccessDenied*>(&e) != nullptr;
        if (denied && !ports_.access_hint_given)
            show_access_hint(*device);
        ports_.access_hint_given = denied;
        return;
    }
    ports_.access_hint_given = false;
    // A hint still on show has been followed.
    if (access_hint_box_)
        access_hint_box_->close();
    serial = port;
    current_com = *device;
    set_connected(true);
    console_line(QStringLiteral("Serial aberta com sucesso"));

    // The Read request goes only to the link it was scheduled for, and only
    // while that link is still open.
    const std::weak_ptr<SerialPort> opened = port;
    QTimer::singleShot(200, this, guarded("request_read_parameters", [this, opened] {
                           if (!serial || serial != opened.lock())
                               return;
                           try {
                               serial->write(build_read_parameters().toUtf8());
                           } catch (const std::exception& e) {
                               console_line(QStringLiteral("Erro ao enviar leitura: ") +
                                            QString::fromUtf8(e.what()));
                           }
                       }));
    QTimer::singleShot(10000, this,
                       guarded("check_firmware_available", [this] { check_firmware_available(); }));
}

// The user at the desk may have no console: the hint shows in a box as well,
// one that leaves the window and its timers going while it is open.
void MainWindow::show_access_hint(const QString& device) {
    const QString hint = device_access_hint();
    console_line(hint);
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

bool MainWindow::link_listed() const {
    if (!current_com)
        return false;
    for (const PortInfo& port : ports_.list())
        if (port.device == *current_com)
            return true;
    return false;
}

void MainWindow::check_disconnect() {
    if (!link_listed()) {
        console_line(QStringLiteral("Zorvex desconectado!"));
        close_serial();
    }
}

void MainWindow::close_serial() {
    if (serial) {
        try {
            serial->close();
        } catch (...) {
            // The link state is cleared whatever closing the port says.
        }
    }
    serial.reset();
    current_com.reset();
    // Lines held back during a transfer belong to the link that is gone.
    running_transfer_.held_lines.clear();
    set_connected(false);
    // What the gauge hadn't confirmed ends with its link: the busy dialog of
    // a format would otherwise hold the window for good, and a confirmation
    // on the next link would be taken for one of these. The user is told
    // once this close is done.
    end_format_wait();
    const std::vector<ConfirmedCommand> unconfirmed = awaited_confirmations_.clear();
    if (!unconfirmed.empty())
        QTimer::singleShot(0, this, guarded("warn_unconfirmed", [this, unconfirmed] {
                               warn_unconfirmed(unconfirmed, true);
                           }));
    if (memory_was_reset) {
        available_pids = std::set<int>{};
        block_all_pid_combos();
    }
    reset_ui(*ui);
}

void MainWindow::receive_line(const QByteArray& bytes) {
    const QString line = decode_utf8_dropping_invalid(bytes).trimmed();
    if (line.isEmpty())
        return;
    console_line(QStringLiteral("RX: ") + line);
    handle_read_response(*this, line);
}

void MainWindow::poll_serial() {
    // A running transfer reads the port itself; a second reader would take
    // the ACKs it waits for.
    if (!serial || running_transfer_.sender_running)
        return;
    // A gauge that never stops sending must not hold the window: what is
    // still waiting after this long is read by the next poll.
    constexpr qint64 max_poll_ms = 250;
    QElapsedTimer busy;
    busy.start();
    try {
        // Lines set aside by the last transfer came before anything still
        // waiting in the port.
        while (serial && !running_transfer_.sender_running &&
               !running_transfer_.held_lines.isEmpty() && busy.elapsed() < max_poll_ms)
            receive_line(running_transfer_.held_lines.takeFirst());
        // A message box opened while a line is handled runs nested polls
        // that may close the link: check before every line.
        while (serial && !running_transfer_.sender_running && busy.elapsed() < max_poll_ms &&
               serial->in_waiting() > 0)
            receive_line(serial->readline());
    } catch (const SerialError& e) {
        console_line(QStringLiteral("Erro serial (provável desconexão): ") +
                     QString::fromUtf8(e.what()));
        close_serial();
    }
}

void MainWindow::show_about() {
    if (dialog_refused("Sobre"))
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

bool MainWindow::link_open() const {
    return serial && serial->is_open();
}

bool MainWindow::require_link(LinkCheck check, const QString& title, const QString& text) {
    if (check == LinkCheck::Open ? link_open() : serial != nullptr)
        return true;
    QMessageBox::warning(this, title, text);
    return false;
}
