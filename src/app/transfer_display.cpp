#include "app/transfer_display.h"

#include "app/texts.h"
#include "app/xmodem_progress_dialog.h"

#include <QMessageBox>

TransferDisplay::TransferDisplay(QWidget* window, QPointer<XmodemProgressDialog>& progress_dialog,
                                 QPointer<XmodemProgressDialog>& dfu_dialog)
    : window_(window), progress_dialog_(progress_dialog), dfu_dialog_(dfu_dialog) {}

TransferDisplay::~TransferDisplay() = default;

void TransferDisplay::started(GaugeSession::Upload what) {
    running_ = std::make_unique<ProgressShowing>(
        window_, progress_dialog_,
        what == GaugeSession::Upload::Logo ? texts::SENDING_IMAGE_TITLE : texts::FLASHING_TITLE);
    running_->start_timer();
}

void TransferDisplay::progress(qint64 sent, qint64 total) {
    // Nothing to send counts as complete.
    const int percent = total > 0 ? int((double(sent) / double(total)) * 100) : 100;
    if (progress_dialog_)
        progress_dialog_->update_progress(percent);
}

void TransferDisplay::finished(GaugeSession::TransferEnd end, const QString& error) {
    const std::unique_ptr<ProgressShowing> showing = std::move(running_);
    if (!showing)
        return;
    switch (end) {
    case GaugeSession::TransferEnd::Sent:
        // The image is through even when its dialog went away meanwhile.
        if (!showing->finish_success())
            QMessageBox::information(window_, texts::SUCCESS_TITLE, texts::IMAGE_SENT);
        return;
    case GaugeSession::TransferEnd::Failed:
        showing->close();
        QMessageBox::critical(window_, texts::ERROR_TITLE, error);
        return;
    case GaugeSession::TransferEnd::Unplugged:
        showing->close();
        QMessageBox::critical(window_, texts::ERROR_TITLE, texts::DISCONNECTED_BEFORE_READY);
        return;
    case GaugeSession::TransferEnd::Stopped:
        // Stopped for the close: nothing more is shown.
        showing->close();
        return;
    }
}

// The progress dialog, if its title-bar button hid it, comes back to the
// front.
void TransferDisplay::refused() {
    if (XmodemProgressDialog* dialog = running_progress(progress_dialog_, dfu_dialog_)) {
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
}
