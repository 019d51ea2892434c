// The question before a Read from the gauge replaces the window's work. The
// Read's values wait while it is open; a later Read joins them (its blocks
// win) in the same box, which then lists what differs then. The answers: keep
// the window's values (the default; also Escape and the box closed), or load
// the gauge's. The box leaves the event loop running, so the link, the poll
// and the supervision go on while it is open.
#pragma once

#include "session/setup_values.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <vector>

class QMessageBox;
class QWidget;

class ReadQuestion : public QObject {
    Q_OBJECT

public:
    explicit ReadQuestion(QWidget* window);
    ~ReadQuestion() override;

    // Values of a Read wait for the answer (the box may not show yet).
    bool waiting() const { return held_.has_value(); }
    const ReadValues& held() const { return *held_; }
    void hold(ReadValues values) { held_ = std::move(values); }
    // Shows the box with `lines`, one difference each; an open box is
    // brought up to date instead.
    void ask(const QStringList& lines);
    // The values that waited: the wait is over and the box goes, unanswered.
    ReadValues take();

signals:
    // The user's answer, once: true to load the gauge's values.
    void answered(bool load);

private:
    void close_box();

    QWidget* window_;
    std::optional<ReadValues> held_;
    QPointer<QMessageBox> box_;
};

// The question's lines for `differences` between the window's values and the
// gauge's, with the window's captions.
QStringList difference_lines(const SetupValues& window, const SetupValues& gauge,
                             const std::vector<SetupDifference>& differences);
