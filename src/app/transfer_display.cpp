/*
 * Shows a transfer's course in a progress dialog and, while that dialog is hidden or gone, in a
 * status bar label. A transfer runs from started through progress to finished, and running_ holds
 * its showing for just that time. The title and percentage are kept here as well as in the dialog,
 * so the label can take over at any moment. Each of these steps ends in or passes through
 * update_status, which alone decides whether the label is seen.
 */
#include "app/transfer_display.h"

#include "app/texts.h"
#include "app/xmodem_progress_dialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>

TransferDisplay::TransferDisplay(QWidget* window, QPointer<XmodemProgressDialog>& progress_dialog,
                                 QPointer<XmodemProgressDialog>& dfu_dialog)
    : window_(window), progress_dialog_(progress_dialog), dfu_dialog_(dfu_dialog) {}

TransferDisplay::~TransferDisplay() = default;

void TransferDisplay::show_status_in(QStatusBar* bar) {
    auto* status = new QLabel(bar);
    status->setObjectName(QStringLiteral("label_TransferStatus"));
    // Hidden before it joins the bar, which would otherwise show it.
    status->hide();
    bar->addWidget(status, 1);
    status_ = status;
}

void TransferDisplay::started(GaugeSession::Upload what) {
    running_title_ =
        what == GaugeSession::Upload::Logo ? texts::SENDING_IMAGE_TITLE : texts::FLASHING_TITLE;
    running_percent_ = 0;
    running_ = std::make_unique<ProgressShowing>(window_, progress_dialog_, running_title_);
    // The dialog may be missing, and then the label carries the progress from the start. With
    // watcher_ as context, the connection ends with it, so a late signal can't reach a destroyed
    // display.
    running_->start_timer();
    // Hidden from its title bar or by Escape, the dialog is rejected.
    if (XmodemProgressDialog* dialog = running_->dialog())
        QObject::connect(dialog, &QDialog::finished, &watcher_, [this] { update_status(); });
    update_status();
}

void TransferDisplay::progress(qint64 sent, qint64 total) {
    // Nothing to send counts as complete.
    const int percent = total > 0 ? int((double(sent) / double(total)) * 100) : 100;
    running_percent_ = percent;
    if (progress_dialog_)
        progress_dialog_->update_progress(percent);
    update_status();
}

void TransferDisplay::finished(GaugeSession::TransferEnd end, const QString& error) {
    // Taken out of running_ first, so the label goes before a message box opens and waits for its
    // answer. An end without a start stops at the null check below.
    const std::unique_ptr<ProgressShowing> showing = std::move(running_);
    update_status();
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

void TransferDisplay::bring_back() {
    if (XmodemProgressDialog* dialog = running_progress(progress_dialog_, dfu_dialog_)) {
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
    // The dialog is visible again by now, so this hides the label.
    update_status();
}

void TransferDisplay::refused(const QString& told) {
    bring_back();
    if (XmodemProgressDialog* dialog = running_progress(progress_dialog_, dfu_dialog_))
        dialog->show_notice(told);
}

void TransferDisplay::update_status() {
    if (!status_)
        return;
    XmodemProgressDialog* const dialog = running_ ? running_->dialog() : nullptr;
    // A dialog that no longer exists counts as hidden; without a running transfer the label stays
    // away.
    const bool hidden = running_ && (!dialog || !dialog->isVisible());
    if (hidden)
        status_->setText(texts::TRANSFER_STATUS.arg(running_title_).arg(running_percent_));
    status_->setVisible(hidden);
}
