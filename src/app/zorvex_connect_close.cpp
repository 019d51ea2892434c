// MainWindow: the unsaved-changes question (before a close, and before Novo
// or Abrir replaces the setup) and the close.
//
// A close settles first what becomes of a running transfer and of unsaved
// changes, asking about each in turn; then the transfer stops, the setup is
// saved if so answered, and only then the window goes. While a transfer runs
// the questions come in boxes of their own that don't hold it: it runs only
// inside its progress reports, and a box's event loop there would stop it
// until answered. A save that doesn't happen (its dialog cancelled, its file
// not written) keeps the window with the work in it: the user asked for the
// work to be kept.
#include "app/zorvex_connect.h"

#include "app/texts.h"
#include "common/guard.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <utility>

namespace {

// The question before unsaved changes are left behind, built and not yet
// shown: Yes saves first, No leaves them, Cancel (also Escape and closing the
// box) keeps working. Yes is the default. `text`: the close's, or the one
// for a document replaced by Novo or Abrir.
QMessageBox* unsaved_changes_question(QWidget* parent, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Question, texts::UNSAVED_TITLE, text,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box->setDefaultButton(QMessageBox::Yes);
    return box;
}

// The question before a running transfer is cut by the close, built and not
// yet shown: Close stops it, Cancel (the default, also Escape and closing the
// box) lets it go on.
QMessageBox* stop_transfer_question(QWidget* parent, GaugeSession::Upload upload) {
    auto* box =
        new QMessageBox(QMessageBox::Warning, texts::TRANSFER_RUNNING_TITLE,
                        upload == GaugeSession::Upload::Firmware ? texts::CLOSE_STOPS_FIRMWARE
                                                                 : texts::CLOSE_STOPS_LOGO,
                        QMessageBox::Close | QMessageBox::Cancel, parent);
    // Worded by the program: they don't wait for Qt's translation.
    box->button(QMessageBox::Close)->setText(texts::CLOSE_STOPPING);
    box->button(QMessageBox::Cancel)->setText(texts::KEEP_TRANSFER);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

// The answer a question box ended with: the button clicked, Cancel for
// Escape and for a box closed from its title bar.
QMessageBox::StandardButton answer_of(const QMessageBox& box) {
    const QMessageBox::StandardButton answer = box.standardButton(box.clickedButton());
    return answer == QMessageBox::NoButton ? QMessageBox::Cancel : answer;
}

} // namespace

MainWindow::Unsaved MainWindow::ask_unsaved_changes(Leaving leaving) {
    if (!document_.is_dirty)
        return Unsaved::Discard;
    const std::unique_ptr<QMessageBox> box(unsaved_changes_question(
        this,
        leaving == Leaving::Close ? texts::UNSAVED_QUESTION : texts::UNSAVED_QUESTION_REPLACE));
    box->exec();
    const QMessageBox::StandardButton answer = answer_of(*box);
    return answer == QMessageBox::Yes  ? Unsaved::Save
           : answer == QMessageBox::No ? Unsaved::Discard
                                       : Unsaved::Stay;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closed for good already: nothing is left to ask or to do.
    if (session_->ended()) {
        event->accept();
        return;
    }
    bool close = false;
    run_guarded("closeEvent", [&] { close = close_may_go_on(); });
    if (!close) {
        event->ignore();
        return;
    }
    finish_close();
    event->accept();
}

bool MainWindow::close_may_go_on() {
    // A question of this close is on show: the close goes on from its answer.
    if (close_question_) {
        close_question_->raise();
        close_question_->activateWindow();
        return false;
    }
    const std::optional<GaugeSession::Upload> upload = session_->running_upload();
    if (upload && !close_answers_.stop_transfer) {
        ask_close_question_later(CloseQuestion::StopTransfer);
        return false;
    }
    if (close_answers_.unsaved == CloseChoice::Ask) {
        if (upload && document_.is_dirty) {
            ask_close_question_later(CloseQuestion::Unsaved);
            return false;
        }
        switch (ask_unsaved_changes(Leaving::Close)) {
        case Unsaved::Save:
            close_answers_.unsaved = CloseChoice::Save;
            break;
        case Unsaved::Discard:
            close_answers_.unsaved = CloseChoice::Discard;
            break;
        case Unsaved::Stay:
            close_answers_ = {};
            return false;
        }
    }
    // The transfer stops before its next block; once it has unwound the
    // session says so (may_close) and the close comes back here, with the
    // answers given.
    if (!session_->stop())
        return false;
    const CloseAnswers answers = std::exchange(close_answers_, {});
    return answers.unsaved != CloseChoice::Save || action_save();
}

void MainWindow::ask_close_question_later(CloseQuestion question) {
    QMessageBox* const box = question == CloseQuestion::StopTransfer
                                 ? stop_transfer_question(this, session_->running_upload().value_or(
                                                                    GaugeSession::Upload::Logo))
                                 : unsaved_changes_question(this, texts::UNSAVED_QUESTION);
    box->setWindowModality(Qt::ApplicationModal);
    connect(box, &QMessageBox::finished, this, guarded("closeEvent", [this, box, question] {
                box->deleteLater();
                if (close_question_ == box)
                    close_question_ = nullptr;
                const QMessageBox::StandardButton answer = answer_of(*box);
                if (question == CloseQuestion::StopTransfer && answer == QMessageBox::Close) {
                    close_answers_.stop_transfer = true;
                } else if (question == CloseQuestion::Unsaved && answer == QMessageBox::Yes) {
                    close_answers_.unsaved = CloseChoice::Save;
                } else if (question == CloseQuestion::Unsaved && answer == QMessageBox::No) {
                    close_answers_.unsaved = CloseChoice::Discard;
                } else {
                    // Cancel: the transfer and the window go on as they were,
                    // and a later close asks afresh.
                    close_answers_ = {};
                    return;
                }
                close();
            }));
    close_question_ = box;
    box->show();
}

void MainWindow::withdraw_close_question() {
    close_answers_ = {};
    const QPointer<QMessageBox> box = std::exchange(close_question_, nullptr);
    if (!box)
        return;
    // Its answer, should it still come, no longer counts.
    box->disconnect(this);
    box->hide();
    box->deleteLater();
}

void MainWindow::close_without_saving() {
    withdraw_close_question();
    close_answers_ = {true, CloseChoice::Discard};
    close();
}

void MainWindow::finish_close() {
    // A question still open belongs to the close that is done now.
    withdraw_close_question();
    // The window is gone: the link closes, and no supervision may open the
    // gauge again behind the user's back while the process ends.
    session_->end();
}
