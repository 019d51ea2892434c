// The progress dialog: a text over a 0-100 bar. The remaining-time estimate
// assumes the rate since start_timer stays constant.
#include "app/xmodem_progress_dialog.h"

#include "app/texts.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Shows the progress of a running action and lets its caller drive the dialog through a scoped
// handle. Constructing a ProgressShowing replaces the dialog in the caller's slot and marks the
// new one as running; release() takes that mark off, whether through close(), finish_success() or
// the destructor. Percentages move the bar at once, but a remaining time appears only after
// start_timer() has stored a starting moment. Notices sit below the bar for a limited time, and
// the fixed window height follows them.
constexpr int DIALOG_WIDTH = 300;
constexpr int DIALOG_HEIGHT = 120;

} // namespace

XmodemProgressDialog::XmodemProgressDialog(QWidget* parent) : QDialog(parent) {
    start_time.reset();
    setWindowTitle(texts::SENDING_IMAGE_TITLE);
    setFixedSize(DIALOG_WIDTH, DIALOG_HEIGHT);
    setModal(true);

    label = new QLabel(texts::SENDING_IMAGE, this);
    label->setAlignment(Qt::AlignCenter);

    progress = new QProgressBar(this);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(true);

    notice = new QLabel(this);
    notice->setObjectName(QStringLiteral("label_Notice"));
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    notice->hide();
    notice_timer_ = new QTimer(this);
    notice_timer_->setSingleShot(true);
    connect(notice_timer_, &QTimer::timeout, this, &XmodemProgressDialog::clear_notice);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(progress);
    layout->addWidget(notice);
}

// A second notice replaces the first and restarts the single-shot timer, so the new text gets its
// full time.
void XmodemProgressDialog::show_notice(const QString& text) {
    notice->setText(text);
    notice->show();
    fit_notice();
    notice_timer_->start(notice_ms);
}

void XmodemProgressDialog::clear_notice() {
    notice_timer_->stop();
    if (notice->isHidden())
        return;
    notice->hide();
    notice->clear();
    fit_notice();
}

void XmodemProgressDialog::fit_notice() {
    int height = DIALOG_HEIGHT;
    // isHidden() tells whether the notice itself was hidden, so the height also comes out right
    // before the dialog is on screen. With a spacing of 6 and wrapped text 32 high, the dialog
    // becomes 120 + 6 + 32 = 158 high.
    if (!notice->isHidden()) {
        const QMargins margins = layout()->contentsMargins();
        height += layout()->spacing() +
                  notice->heightForWidth(DIALOG_WIDTH - margins.left() - margins.right());
    }
    setFixedSize(DIALOG_WIDTH, height);
}

double XmodemProgressDialog::monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// An empty clock brings back the monotonic one, so clock_ can be called after this.
void XmodemProgressDialog::set_clock(Clock clock) {
    clock_ = clock ? std::move(clock) : Clock(&XmodemProgressDialog::monotonic_seconds);
}

void XmodemProgressDialog::start_timer() {
    start_time = clock_();
    label->setText(texts::SENDING_IMAGE);
}

void XmodemProgressDialog::update_progress(int percent) {
    percent = std::clamp(percent, 0, 100);
    progress->setValue(percent);
    // Zero percent would divide by zero below; the label keeps its text until there is a rate to
    // work from.
    if (!start_time || percent <= 0)
        return;
    // At 25 percent after 30 seconds, 30 / 25 * 75 gives 90 seconds, shown as 01:30. A clock that
    // steps back counts as no time elapsed.
    const double elapsed = std::max(0.0, clock_() - *start_time);
    // Kept within what a 64-bit count of seconds holds.
    const double estimate = std::min(elapsed / percent * (100 - percent), 1e15);
    const auto remaining = static_cast<long long>(estimate);
    const long long minutes = remaining / 60;
    const long long seconds = remaining % 60;
    label->setText(texts::SENDING_IMAGE + texts::REMAINING_TIME +
                   QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')) + QLatin1Char(':') +
                   QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0')));
}

void XmodemProgressDialog::finish_success() {
    progress->setValue(100);
    label->setText(texts::FINISHING);
    // Closed before the message box, which blocks here until the user answers it.
    close();
    QWidget* owner = parentWidget() ? parentWidget() : this;
    QMessageBox::information(owner, texts::SUCCESS_TITLE, texts::IMAGE_SENT, QMessageBox::Ok);
}

ProgressShowing::ProgressShowing(QWidget* parent, QPointer<XmodemProgressDialog>& slot,
                                 const QString& title) {
    // The old dialog goes only when the event loop gets to it; the slot points to the new one by
    // then.
    if (slot)
        slot->deleteLater();
    auto* dialog = new XmodemProgressDialog(parent);
    slot = dialog;
    dialog_ = dialog;
    dialog->setWindowTitle(title);
    dialog->action_running = true;
    dialog->show();
}

ProgressShowing::~ProgressShowing() {
    release();
}

void ProgressShowing::release() {
    if (!dialog_)
        return;
    dialog_->action_running = false;
    // What it said of the action is over with it.
    dialog_->clear_notice();
}

void ProgressShowing::start_timer() {
    if (dialog_)
        dialog_->start_timer();
}

void ProgressShowing::show_stage(const QString& text, int percent) {
    if (!dialog_)
        return;
    dialog_->label->setText(text);
    dialog_->progress->setValue(percent);
}

void ProgressShowing::close() {
    // The running mark is off before the dialog gets its close event.
    release();
    if (dialog_)
        dialog_->close();
}

bool ProgressShowing::finish_success() {
    release();
    if (!dialog_)
        return false;
    dialog_->finish_success();
    return true;
}

// Either pointer may be null; if both dialogs are running, the first wins.
XmodemProgressDialog* running_progress(XmodemProgressDialog* first, XmodemProgressDialog* second) {
    for (XmodemProgressDialog* dialog : {first, second})
        if (dialog && dialog->action_running)
            return dialog;
    return nullptr;
}
