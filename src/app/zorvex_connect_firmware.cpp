// MainWindow: the release check, flashing over the link and the DFU update.
//
// The release check is started by a timer, so it can come due inside a
// running transfer, DFU update or modal dialog. It then waits (see
// check_firmware_available) instead of starting a second transfer on the
// link inside the first.
#include "app/zorvex_connect.h"

#include "common/console.h"
#include "common/guard.h"
#include "app/xmodem_progress_dialog.h"
#include "device/zorvex_params.h"
#include "firmware/zorvex_dfu.h"
#include "firmware/zorvex_firmware.h"
#include "transfer/xmodem_sender.h"
#include "ui_zorvex_connect.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <exception>

namespace {

// How often a put-off release check looks again whether it may run.
constexpr int DEFERRED_CHECK_RETRY_MS = 250;

bool link_open(const MainWindow& window) {
    return window.serial && window.serial->is_open();
}

// A transfer or DFU update holds the link, or one of our modal dialogs is
// open (a nested event loop that may belong to such an action).
bool firmware_check_must_wait(const MainWindow& window) {
    return window.transfer_depth > 0 || QApplication::activeModalWidget() != nullptr;
}

// Runs the put-off check when nothing holds it back any longer, if the link
// is still open. `keep_trying`: the retry chain reschedules itself while it
// must wait; a nudge at the end of a transfer only tries once.
void try_deferred_check(MainWindow& window, bool keep_trying) {
    if (!window.firmware_check_pending)
        return;
    if (firmware_check_must_wait(window)) {
        if (keep_trying)
            QTimer::singleShot(DEFERRED_CHECK_RETRY_MS, &window,
                               guarded("check_firmware_available",
                                       [&window] { try_deferred_check(window, true); }));
        return;
    }
    window.firmware_check_pending = false;
    if (link_open(window))
        window.check_firmware_available();
}

// Checks that come due while one is pending are the same check.
void defer_firmware_check(MainWindow& window) {
    if (window.firmware_check_pending)
        return;
    window.firmware_check_pending = true;
    QTimer::singleShot(
        DEFERRED_CHECK_RETRY_MS, &window,
        guarded("check_firmware_available", [&window] { try_deferred_check(window, true); }));
}

} // namespace

void MainWindow::check_firmware_available() {
    // A check that comes due after the window was closed asks nobody.
    if (window_closed)
        return;
    if (firmware_check_must_wait(*this)) {
        defer_firmware_check(*this);
        return;
    }
    // The check's own question, download and flash keep further checks off.
    TransferScope busy(*this);

    const std::optional<nlohmann::json> info = fetch_firmware_info();
    if (!info)
        return;
    const std::optional<ReleaseOffer> offer =
        evaluate_release(*info, ui->label_FirmwareVersion->text());
    if (!offer)
        return;

    const QString question = QStringLiteral("Há uma versão de firmware disponível (") +
                             offer->latest_text +
                             QStringLiteral(").\n\nDeseja atualizar agora?");
    if (QMessageBox::question(this, QStringLiteral("Atualização disponível"), question,
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Yes) != QMessageBox::Yes)
        return;

    // Only verified HTTPS may bring code for the gauge to run.
    const QString url = offer->download_url;
    if (url.isEmpty() || !is_https_url(url)) {
        QMessageBox::critical(this, QStringLiteral("Erro"),
                              QStringLiteral("URL de firmware inválida."));
        return;
    }
    // A document that names the image's digest badly flashes nothing.
    std::optional<QByteArray> sha256;
    try {
        sha256 = expected_sha256(*info);
    } catch (const FirmwareIntegrityError& e) {
        QMessageBox::critical(this, QStringLiteral("Erro"), QString::fromUtf8(e.what()));
        return;
    }

    if (progress_dialog)
        progress_dialog->deleteLater();
    auto* dialog = new XmodemProgressDialog(this);
    progress_dialog = dialog;
    dialog->setWindowTitle(QStringLiteral("Baixando firmware"));
    dialog->show();
    const QPointer<XmodemProgressDialog> shown = dialog;
    QByteArray image;
    try {
        image = download_firmware_bytes(url, [shown](int percent) {
            if (shown) {
                shown->label->setText(QStringLiteral("Baixando firmware..."));
                shown->progress->setValue(percent);
            }
            QCoreApplication::processEvents();
        });
    } catch (const std::exception& e) {
        if (shown)
            shown->close();
        QMessageBox::critical(this, QStringLiteral("Erro"), QString::fromUtf8(e.what()));
        return;
    }
    // An image that doesn't match is not kept: nothing may flash it later.
    try {
        verify_sha256(QCryptographicHash::hash(image, QCryptographicHash::Sha256), sha256);
    } catch (const FirmwareIntegrityError& e) {
        if (shown)
            shown->close();
        QMessageBox::critical(this, QStringLiteral("Erro"), QString::fromUtf8(e.what()));
        return;
    }
    firmware_bytes = image;
    if (shown)
        shown->close();
    if (window_closed)
        return;
    start_firmware_update();
}

void MainWindow::start_firmware_update() {
    console_line(QStringLiteral("Iniciando atualização de firmware via XMODEM..."));
    if (!link_open(*this)) {
        QMessageBox::warning(this, QStringLiteral("Erro"),
                             QStringLiteral("Dispositivo não conectado."));
        return;
    }
    // An empty image would leave the gauge without firmware.
    if (!firmware_bytes || firmware_bytes->isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Erro"),
                              QStringLiteral("Firmware não carregado."));
        return;
    }
    TransferScope busy(*this);
    const std::shared_ptr<SerialPort> port = serial;
    const QByteArray image = *firmware_bytes;

    try {
        port->write(QByteArray(CMD_WRITE_INTERNAL_FLASH));
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro ao enviar WRITE_INTERNAL_FLASH: ") +
                     QString::fromUtf8(e.what()));
        return;
    }
    QThread::msleep(500);

    if (progress_dialog)
        progress_dialog->deleteLater();
    auto* dialog = new XmodemProgressDialog(this);
    progress_dialog = dialog;
    dialog->setWindowTitle(QStringLiteral("Gravando firmware"));
    dialog->show();
    dialog->start_timer();
    const QPointer<XmodemProgressDialog> shown = dialog;
    try {
        SendOptions options;
        options.operation_type = 1;
        options.address_offset = 0;
        options.interpacket_gap_ms = 1;
        if (!send_image(*port, image, options)) {
            if (shown)
                shown->close();
            return;
        }
        // The image is through even when its dialog went away meanwhile.
        if (shown)
            shown->finish_success();
        else
            QMessageBox::information(
                this, QStringLiteral("Sucesso"),
                QStringLiteral("Imagem enviada com sucesso.\nClique em OK para continuar."));
    } catch (const std::exception& e) {
        if (shown)
            shown->close();
        QMessageBox::critical(this, QStringLiteral("Erro"), QString::fromUtf8(e.what()));
    }
}

void MainWindow::on_action_boot() {
    if (!serial) {
        QMessageBox::warning(this, QStringLiteral("DFU"),
                             QStringLiteral("Dispositivo não conectado."));
        return;
    }
    if (demo_mode) {
        // The simulated gauge has no boot loader to restart into: nothing is
        // sent and dfu-util is not started.
        QMessageBox::information(
            this, QStringLiteral("DFU"),
            QStringLiteral("Demonstração: o medidor simulado não tem carregador de inicialização "
                           "(DFU), por isso nada foi enviado. Com um medidor de verdade, BOOT o "
                           "reinicia no carregador e grava nele o firmware mais recente com o "
                           "dfu-util."));
        return;
    }
    if (link_busy("Atualização DFU"))
        return;
    TransferScope busy(*this);
    try {
        serial->write(QByteArray(CMD_WRITE_IN_DFU_BOOT));
        serial->flush();
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro ao enviar comando DFU: ") + QString::fromUtf8(e.what()));
        return;
    }
    close_serial();

    if (dfu_dialog)
        dfu_dialog->deleteLater();
    auto* dialog = new XmodemProgressDialog(this);
    dfu_dialog = dialog;
    dialog->setWindowTitle(QStringLiteral("Atualizando firmware"));
    dialog->show();
    const QPointer<XmodemProgressDialog> shown = dialog;
    const auto on_dfu_progress = [shown](const QString& stage, int percent) {
        if (shown) {
            shown->label->setText(stage);
            shown->progress->setValue(percent);
        }
        QCoreApplication::processEvents();
    };
    try {
        run_dfu_update(on_dfu_progress);
    } catch (const DFUWorkflowError& e) {
        if (shown)
            shown->close();
        QMessageBox::critical(this, QStringLiteral("Erro DFU"), QString::fromUtf8(e.what()));
        return;
    } catch (const std::exception& e) {
        // The dialog stays at the stage that failed.
        console_line(QStringLiteral("Erro no DFU: ") + QString::fromUtf8(e.what()));
        return;
    }
    if (shown)
        shown->close();
    QMessageBox::information(this, QStringLiteral("DFU"),
                             QStringLiteral("Firmware atualizado com sucesso."));
}

namespace {

// True, after the console line `action` + `why`, while a transfer, download
// or DFU update runs.
bool refused_while_busy(const MainWindow& window, const char* action, const QString& why) {
    if (window.transfer_depth <= 0)
        return false;
    console_line(QString::fromUtf8(action) + why);
    return true;
}

} // namespace

// A progress dialog closed from its title bar gives the window back while
// its transfer goes on: a command written now would land in the middle of the
// packet stream.
bool MainWindow::link_busy(const char* action) {
    return refused_while_busy(*this, action,
                              QStringLiteral(" não iniciada: outra transferência em andamento."));
}

// A dialog's event loop would hold the transfer below it (it runs only
// inside its progress reports) until the dialog closed.
bool MainWindow::dialog_refused(const char* action) {
    return refused_while_busy(*this, action,
                              QStringLiteral(" indisponível durante a transferência."));
}

TransferScope::TransferScope(MainWindow& window) : window_(window) {
    ++window_.transfer_depth;
}
TransferScope::~TransferScope() {
    if (--window_.transfer_depth == 0)
        window_.run_deferred_firmware_check();
}

// Called as the last transfer ends, often while its handler is still
// unwinding: it never runs the check here, it only asks for it soon.
void MainWindow::run_deferred_firmware_check() {
    if (!firmware_check_pending)
        return;
    try {
        QTimer::singleShot(0, this, guarded("check_firmware_available", [this] {
                               try_deferred_check(*this, false);
                           }));
    } catch (...) {
        // The retry chain picks the check up.
    }
}
