// The progress dialog of transfers, downloads and the DFU update: a text over
// a 0-100 bar, with a remaining-time estimate once its timer is started.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;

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
    std::optional<double> start_time; // seconds on the dialog's clock

private:
    Clock clock_ = &XmodemProgressDialog::monotonic_seconds;
};
