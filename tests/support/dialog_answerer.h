// Answers the application's modal dialogs for a test: message boxes with
// queued buttons, file dialogs with queued paths, other dialogs with queued
// actions. Records what it answered.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QDialog;

class DialogAnswerer : public QObject {
    Q_OBJECT

public:
    struct Seen {
        QString type; // "QMessageBox", "QFileDialog" or the dialog's class name
        QString title;
        QString text; // a message box's text; a file dialog's name filters
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButton pressed = QMessageBox::NoButton;
        QMessageBox::StandardButton default_button = QMessageBox::NoButton; // a message box's
        QMessageBox::StandardButtons buttons;                               // a message box's
    };

    DialogAnswerer();
    ~DialogAnswerer() override;

    // The next message box is answered with `button`. With none queued a box
    // is answered with OK, else its escape button, else its default button.
    void push_button(QMessageBox::StandardButton button);
    // The next message box is answered with the Escape key, as from the
    // keyboard (`pressed` records the button that the key pressed, if any).
    void push_escape();
    // The next file dialog gets `path`; an empty path cancels it.
    void push_file(const QString& path);
    // The next modal dialog of class `class_name` is handed to `action`.
    void push_action(const QString& class_name, std::function<void(QDialog*)> action);
    // Message boxes are left open (a test looks at them itself) while held.
    void set_hold(bool hold) { hold_ = hold; }
    // Each message box is handed to `inspect` while it is still open, just
    // before it is answered: the window's state at that moment can be read.
    void set_inspector(std::function<void(QMessageBox*)> inspect) { inspect_ = std::move(inspect); }

    const std::vector<Seen>& seen() const { return seen_; }
    int count() const { return static_cast<int>(seen_.size()); }
    QStringList texts() const;
    const Seen& last() const { return seen_.back(); }
    void clear() { seen_.clear(); }
    // Processes events until `n` dialogs have been answered in all.
    bool wait_for_count(int n, int timeout_ms = 5000);

private:
    void poll();

    QTimer timer_;
    bool hold_ = false;
    std::function<void(QMessageBox*)> inspect_;
    bool busy_ = false;
    std::deque<std::optional<QMessageBox::StandardButton>> buttons_; // none: Escape
    std::deque<QString> files_;
    std::vector<std::pair<QString, std::function<void(QDialog*)>>> actions_;
    std::vector<Seen> seen_;
};
