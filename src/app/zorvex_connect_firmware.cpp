// MainWindow: the release check (which ends in the flash over the link) and
// the DFU update.
//
// The release check comes due on a timer, so it can come due inside a
// running transfer, DFU update or modal dialog; the session then puts it off
// (GaugeSession::put_off_release_check) instead of letting a second transfer
// start on the link inside the first.
#include "app/zorvex_connect.h"

#include "app/texts.h"
#include "app/xmodem_progress_dialog.h"
#include "common/console.h"
#include "firmware/zorvex_dfu.h"
#include "firmware/zorvex_firmware.h"
#include "ui_zorvex_connect.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMessageBox>

#include <exception>

void MainWindow::check_firmware_available() {
    if (session_->put_off_release_check())
        return;
    // The check's own question, download and flash keep further checks off.
    TransferScope busy(*session_);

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

    ProgressShowing progress(this, dialogs_.progress_dialog, texts::DOWNLOADING_TITLE);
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
    session_->firmware_bytes = image;
    progress.close();
    // A window closed during the download flashes nothing.
    if (session_->ended())
        return;
    start_firmware_update();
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
    if (refuse_while_busy("Atualização DFU", GaugeSession::Refusal::LinkBusy,
                          texts::ACTION_REFUSED.arg(caption(ui->actionBOOT))))
        return;
    TransferScope busy(*session_);
    try {
        session_->enter_boot_loader();
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro ao enviar comando DFU: ") + QString::fromUtf8(e.what()));
        return;
    }

    ProgressShowing progress(this, dialogs_.dfu_dialog, texts::DFU_PROGRESS_TITLE);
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
