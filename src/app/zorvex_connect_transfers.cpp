// MainWindow: the two block transfers, the owner logo and the firmware flash,
// and how each shows: one session routine sends either (GaugeSession::upload),
// the window asks for what it needs first and shows the progress and the end.
#include "app/zorvex_connect.h"

#include "app/photo_picker.h"
#include "app/texts.h"
#include "app/xmodem_progress_dialog.h"
#include "common/console.h"

#include <QMessageBox>

void MainWindow::on_change_photo() {
    if (!require_link())
        return;
    // A second upload would interleave its packets with the running one.
    if (session_->refuse_while_busy("Alteração do logo", GaugeSession::Refusal::LinkBusy))
        return;

    const std::optional<QByteArray> picture = select_photo(this);
    if (!picture)
        return;

    // The file and crop dialogs ran their own event loops: the supervision
    // may have closed the link meanwhile.
    if (!session_->link_open()) {
        console_line(texts::LOGO_NOT_SENT_DISCONNECTED);
        QMessageBox::warning(this, texts::ERROR_TITLE, texts::LOGO_NOT_SENT_DISCONNECTED);
        return;
    }
    session_->upload(GaugeSession::Upload::Logo, *picture);
}

void MainWindow::start_firmware_update() {
    console_line(QStringLiteral("Iniciando atualização de firmware via XMODEM..."));
    if (!require_link())
        return;
    // An empty image would leave the gauge without firmware.
    const std::optional<QByteArray>& image = session_->firmware_bytes;
    if (!image || image->isEmpty()) {
        show_failure(texts::FIRMWARE_NOT_LOADED);
        return;
    }
    session_->upload(GaugeSession::Upload::Firmware, *image);
}

void MainWindow::show_transfer(GaugeSession::Upload what) {
    transfer_progress_ = std::make_unique<ProgressShowing>(
        this, dialogs_.progress_dialog,
        what == GaugeSession::Upload::Logo ? texts::SENDING_IMAGE_TITLE : texts::FLASHING_TITLE);
    transfer_progress_->start_timer();
}

void MainWindow::show_transfer_progress(qint64 sent, qint64 total) {
    // Nothing to send counts as complete.
    const int percent = total > 0 ? int((double(sent) / double(total)) * 100) : 100;
    if (dialogs_.progress_dialog)
        dialogs_.progress_dialog->update_progress(percent);
}

void MainWindow::show_transfer_end(GaugeSession::TransferEnd end, const QString& error) {
    const std::unique_ptr<ProgressShowing> progress = std::move(transfer_progress_);
    if (!progress)
        return;
    switch (end) {
    case GaugeSession::TransferEnd::Sent:
        // The image is through even when its dialog went away meanwhile.
        if (!progress->finish_success())
            QMessageBox::information(this, texts::SUCCESS_TITLE, texts::IMAGE_SENT);
        return;
    case GaugeSession::TransferEnd::Failed:
        progress->close();
        show_failure(error);
        return;
    case GaugeSession::TransferEnd::Unplugged:
        progress->close();
        show_failure(texts::DISCONNECTED_BEFORE_READY);
        return;
    case GaugeSession::TransferEnd::Stopped:
        // Stopped for the close: nothing more is shown.
        progress->close();
        return;
    }
}

// The user at the desk sees why the action did nothing: the progress dialog,
// if its title-bar button hid it, comes back to the front.
void MainWindow::show_refusal() {
    if (XmodemProgressDialog* dialog =
            running_progress(dialogs_.progress_dialog, dialogs_.dfu_dialog)) {
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
}
