/*
 * Looks for an active modal widget every 5 ms and answers it from the queue for its kind,
 * recording each answer. The timer also fires in the event loop that a modal dialog runs, so a
 * test blocked in exec() still gets its answer if it queued one beforehand. A file dialog or other
 * dialog with nothing queued stays open for a later poll, while a message box falls back to one of
 * its own buttons.
 */
#include "dialog_answerer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

DialogAnswerer::DialogAnswerer() {
    connect(&timer_, &QTimer::timeout, this, &DialogAnswerer::poll);
    timer_.start(5);
}

DialogAnswerer::~DialogAnswerer() = default;

void DialogAnswerer::push_button(QMessageBox::StandardButton button) {
    buttons_.push_back(button);
}

void DialogAnswerer::push_escape() {
    buttons_.push_back(std::nullopt);
}

void DialogAnswerer::push_file(const QString& path) {
    files_.push_back(path);
}

void DialogAnswerer::push_action(const QString& class_name, std::function<void(QDialog*)> action) {
    actions_.emplace_back(class_name, std::move(action));
}

QStringList DialogAnswerer::texts() const {
    QStringList texts;
    for (const Seen& s : seen_)
        texts.append(s.text);
    return texts;
}

bool DialogAnswerer::wait_for_count(int n, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    // The count runs from the last clear(), not from this call: with 2 dialogs already recorded,
    // waiting for 2 returns at once.
    while (count() < n && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return count() >= n;
}

void DialogAnswerer::poll() {
    // A click, an action or the inspector may run an event loop in which the timer fires again;
    // this keeps the inner poll from answering the same dialog twice.
    if (busy_)
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    busy_ = true;
    // Message boxes and file dialogs are QDialogs too, so the general branch has to come last.
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (!hold_) {
            Seen seen{QStringLiteral("QMessageBox"), box->windowTitle(), box->text(), box->icon()};
            seen.default_button = box->standardButton(box->defaultButton());
            seen.buttons = box->standardButtons();
            QMessageBox::StandardButton answer = QMessageBox::NoButton;
            bool escape = false;
            if (!buttons_.empty()) {
                escape = !buttons_.front();
                answer = escape ? QMessageBox::NoButton : *buttons_.front();
                buttons_.pop_front();
            } else if (box->button(QMessageBox::Ok)) {
                answer = QMessageBox::Ok;
            } else if (box->escapeButton()) {
                answer = box->standardButton(box->escapeButton());
            } else if (box->defaultButton()) {
                answer = box->standardButton(box->defaultButton());
            }
            seen.pressed = answer;
            // Recorded before the inspector runs, so that it already finds this box in last(); for
            // Escape, `pressed` is filled in after the key.
            seen_.push_back(seen);
            if (inspect_)
                inspect_(box);
            if (escape) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &press);
                seen_.back().pressed = box->standardButton(box->clickedButton());
            } else if (QAbstractButton* button = box->button(answer)) {
                button->click();
            } else {
                // Reached when the box lacks the chosen button, as with one that has only custom
                // buttons, whose answer is NoButton.
                box->reject();
            }
        }
    } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        if (!files_.empty()) {
            const QString path = files_.front();
            files_.pop_front();
            seen_.push_back({QStringLiteral("QFileDialog"), files->windowTitle(),
                             files->nameFilters().join(QStringLiteral(";;"))});
            if (path.isEmpty()) {
                files->reject();
            } else {
                // The answer is the name in the dialog's name field: with
                // the field focused, selectFile leaves the field as it is,
                // and an item selected in the list would win over it.
                files->selectFile(path);
                if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(path);
                if (auto* list = files->findChild<QAbstractItemView*>(QStringLiteral("listView")))
                    list->clearSelection();
                // done() is protected in QFileDialog but public in QDialog, hence the cast; the
                // virtual call still runs the file dialog's version.
                static_cast<QDialog*>(files)->done(QDialog::Accepted);
            }
        }
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        // A dialog class without Q_OBJECT reports its base's name here, and the queued name has to
        // match that.
        const QString name = QString::fromLatin1(dialog->metaObject()->className());
        for (auto it = actions_.begin(); it != actions_.end(); ++it) {
            if (it->first != name)
                continue;
            // Taken out of the queue before it runs, since an action that calls push_action()
            // could invalidate `it`.
            auto action = std::move(it->second);
            actions_.erase(it);
            seen_.push_back({name, dialog->windowTitle(), QString()});
            action(dialog);
            break;
        }
    }
    busy_ = false;
}
