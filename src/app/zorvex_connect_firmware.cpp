// MainWindow: the release check, flashing over the link and the DFU update.
//
// The release check is started by a timer, so it can come due inside a
// running transfer, DFU update or modal dialog. It then waits (see
// TransferActivity) instead of starting a second transfer on the link inside
// the first.
#include "app/zorvex_connect.h"

#include "app/texts.h"
#include "app/xmodem_progress_dialog.h"
#include "common/console.h"
#include "common/guard.h"
#include "device/zorvex_params.h"
#include "firmware/zorvex_dfu.h"
#include "firmware/zorvex_firmware.h"
#include "transfer/xmodem_sender.h"
#include "ui_zorvex_connect.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <exception>
#include <utility>

namespace {

// How often a put-off release check looks again whether it may run.
constexpr int DEFERRED_CHECK_RETRY_MS = 250;

} // namespace

TransferActivity::TransferActivity(QObject* owner, std::function<void()> run_check)
    : owner_(owner), run_check_(std::move(run_check)) {}

bool TransferActivity::check_must_wait() const {
    return depth_ > 0 || QApplication::activeModalWidget() != nullptr;
}

// Checks that come due while one is pending are the same check.
void TransferActivity::defer_check() {
    if (check_pending_)
        return;
    check_pending_ = true;
    QTimer::singleShot(DEFERRED_CHECK_RETRY_MS, owner_,
                       guarded("check_firmware_available", [this] { try_deferred_check(true); }));
}

// Runs the put-off check when nothing holds it back any longer.
// `keep_trying`: the retry chain reschedules itself while it must wait; a
// nudge at the end of a transfer only tries once.
void TransferActivity::try_deferred_check(bool keep_trying) {
    if (!check_pending_)
        return;
    if (check_must_wait()) {
        if (keep_trying)
            QTimer::singleShot(
                DEFERRED_CHECK_RETRY_MS, owner_,
                guarded("check_firmware_available", [this] { try_deferred_check(true); }));
        return;
    }
    check_pending_ = false;
    run_check_();
}

// The last transfer ends often while its handler is still unwinding: the
// put-off check never runs here, it is only asked for soon.
void TransferActivity::end() {
    if (--depth_ != 0 || !check_pending_)
        return;
    try {
        QTimer::singleShot(
            0, owner_, guarded("check_firmware_available", [this] { try_deferred_check(false); }));
    } catch (...) {
        // The retry chain picks the check up.
    }
}

TransferScope::TransferScope(MainWindow& window) : activity_(window.transfer_activity_) {
    activity_.begin();
}
TransferScope::~TransferScope() {
    activity_.end();
}

void MainWindow::check_firmware_available() {
    // A check that comes due after the window was closed asks nobody.
    if (window_closed_)
        return;
    if (transfer_activity_.check_must_wait()) {
        transfer_activity_.defer_check();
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

    if (QMessageBox::question(
            this, texts::UPDATE_AVAILABLE_TITLE, texts::UPDATE_QUESTION.arg(offer->latest_text),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;

    // Only verified HTTPS may bring code for the gauge to run.
    const QString url = offer->download_url;
    if (url.isEmpty() || !is_https_url(url)) {
        show_failure(texts::INVALID_FIRMWARE_URL);
        return;
    }
    // A document that names the image's digest badly flashes nothing.
    std::optional<QByteArray> sha256;
    try {
        sha256 = expected_sha256(*info);
    } catch (const FirmwareIntegrityError& e) {
        show_failure(e);
        return;
    }

    ProgressShowing progress(this, progress_dialog, texts::DOWNLOADING_TITLE);
    QByteArray image;
    try {
        image = download_firmware_bytes(url, [&progress](int percent) {
            progress.show_stage(texts::DOWNLOADING, percent);
            QCoreApplication::processEvents();
        });
    } catch (const std::exception& e) {
        progress.close();
        show_failure(e);
        return;
    }
    // An image that doesn't match is not kept: nothing may flash it later.
    try {
        verify_sha256(QCryptographicHash::hash(image, QCryptographicHash::Sha256), sha256);
    } catch (const FirmwareIntegrityError& e) {
        progress.close();
        show_failure(e);
        return;
    }
    firmware_bytes = image;
    progress.close();
    if (window_closed_)
        return;
    start_firmware_update();
}

void MainWindow::start_firmware_update() {
    console_line(QStringLiteral("Iniciando atualização de firmware via XMODEM..."));
    if (!require_link())
        return;
    // An empty image would leave the gauge without firmware.
    if (!firmware_bytes || firmware_bytes->isEmpty()) {
        show_failure(texts::FIRMWARE_NOT_LOADED);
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

    ProgressShowing progress(this, progress_dialog, texts::FLASHING_TITLE);
    progress.start_timer();
    try {
        SendOptions options;
        options.operation_type = 1;
        options.address_offset = 0;
        options.interpacket_gap_ms = 1;
        if (!send_image(*port, image, options)) {
            progress.close();
            return;
        }
        // The image is through even when its dialog went away meanwhile.
        if (!progress.finish_success())
            QMessageBox::information(this, texts::SUCCESS_TITLE, texts::IMAGE_SENT);
    } catch (const std::exception& e) {
        progress.close();
        show_failure(e);
    }
}

void MainWindow::on_action_boot() {
    if (!require_link(LinkCheck::Present, texts::DFU_TITLE))
        return;
    if (demo_mode) {
        // The simulated gauge has no boot loader to restart into: nothing is
        // sent and dfu-util is not started.
        QMessageBox::information(this, texts::DFU_TITLE, texts::DFU_DEMO);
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

    ProgressShowing progress(this, dfu_dialog, texts::DFU_PROGRESS_TITLE);
    try {
        run_dfu_update([&progress](const QString& stage, int percent) {
            progress.show_stage(stage, percent);
            QCoreApplication::processEvents();
        });
    } catch (const DFUWorkflowError& e) {
        progress.close();
        show_failure(e, texts::DFU_ERROR_TITLE);
        return;
    } catch (const std::exception& e) {
        // The dialog stays at the stage that failed.
        console_line(QStringLiteral("Erro no DFU: ") + QString::fromUtf8(e.what()));
        return;
    }
    progress.close();
    QMessageBox::information(this, texts::DFU_TITLE, texts::DFU_DONE);
}

namespace {

// True, after the console line `action` + `why`, while a transfer, download
// or DFU update runs. The user at the desk sees why the action did nothing:
// the progress dialog, if its title-bar button hid it, comes back to the
// front.
bool refused_while_busy(MainWindow& window, const char* action, const QString& why) {
    if (!window.transfer_activity().running())
        return false;
    console_line(QString::fromUtf8(action) + why);
    if (XmodemProgressDialog* dialog =
            running_progress(window.progress_dialog, window.dfu_dialog)) {
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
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
