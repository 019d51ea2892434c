// The progress dialog of transfers, downloads and the DFU update: a text over
// a 0-100 bar, with a remaining-time estimate once its timer is started.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QTimer;

class XmodemProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit XmodemProgressDialog(QWidget* parent = nullptr);

    void start_timer();
    void update_progress(int percent);
    void finish_success();

    // Seconds on a monotonic clock; tests substitute their own clock.
    using Clock = std::function<double()>;
    void set_clock(Clock clock);
    static double monotonic_seconds();

    QLabel* label = nullptr;
    QProgressBar* progress = nullptr;
    // A line under the bar, hidden until there is something to say beside
    // the progress: an action the user asked for meanwhile that wasn't
    // done, and why. The dialog grows to hold it, and it goes after
    // `notice_ms` (tests shorten it) or with clear_notice().
    QLabel* notice = nullptr;
    int notice_ms = 10000;
    void show_notice(const QString& text);
    void clear_notice();
    std::optional<double> start_time; // seconds on the dialog's clock
    // An action reports to the dialog now (see ProgressShowing); closed from
    // its title bar the dialog is only hidden meanwhile.
    bool action_running = false;

private:
    // The fixed size, with room for the notice while it shows.
    void fit_notice();

    Clock clock_ = &XmodemProgressDialog::monotonic_seconds;
    QTimer* notice_timer_ = nullptr;
};

// One showing of a progress dialog for an action of `parent`, kept in one of
// its slots (`progress_dialog`, `dfu_dialog`): the dialog the slot held
// before goes, the new one is shown with `title`. While the action runs the
// dialog may go away (closed with its window, replaced), so every step
// looks whether it is still there. The dialog stays in its slot, at its last
// stage, after this object has gone.
class ProgressShowing {
public:
    ProgressShowing(QWidget* parent, QPointer<XmodemProgressDialog>& slot, const QString& title);
    ~ProgressShowing();
    ProgressShowing(const ProgressShowing&) = delete;
    ProgressShowing& operator=(const ProgressShowing&) = delete;

    // The remaining-time estimate of a block transfer.
    void start_timer();
    // A stage of a download or DFU update: its text over the bar.
    void show_stage(const QString& text, int percent);
    void close();
    // The dialog's own success box; false when the dialog has gone and
    // nothing was shown.
    bool finish_success();
    // The dialog, while it is still there.
    XmodemProgressDialog* dialog() const { return dialog_; }

private:
    // The action is done with the dialog.
    void release();

    QPointer<XmodemProgressDialog> dialog_;
};

// The dialog of the action that holds the link now, or none.
XmodemProgressDialog* running_progress(XmodemProgressDialog* first, XmodemProgressDialog* second);
