// How the block transfers of the gauge session show in the window: the
// progress dialog of the running one (its bar and remaining time), its end
// (the success box, or the failure in a critical box), the dialog brought
// back to the front, saying what wasn't done, when an action is turned away
// meanwhile, and the running transfer in the status bar while its dialog is
// hidden. The window connects it to the session's transfer signals.
#pragma once

#include "session/gauge_session.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class ProgressShowing;
class QLabel;
class QStatusBar;
class QWidget;
class XmodemProgressDialog;

class TransferDisplay {
public:
    // `window`: the parent of the dialogs and boxes. `progress_dialog`: the
    // window's slot of the progress dialog, replaced by each transfer;
    // `dfu_dialog`: the DFU update's, brought back as well.
    TransferDisplay(QWidget* window, QPointer<XmodemProgressDialog>& progress_dialog,
                    QPointer<XmodemProgressDialog>& dfu_dialog);
    ~TransferDisplay();
    TransferDisplay(const TransferDisplay&) = delete;
    TransferDisplay& operator=(const TransferDisplay&) = delete;

    // Where a running transfer shows while its dialog is hidden (its
    // title-bar button or Escape hides it, and the transfer goes on).
    void show_status_in(QStatusBar* bar);

    void started(GaugeSession::Upload what);
    void progress(qint64 sent, qint64 total);
    void finished(GaugeSession::TransferEnd end, const QString& error);
    // The progress dialog of what holds the link, if its title-bar button
    // hid it, comes back to the front.
    void bring_back();
    // An action was turned away: the dialog comes back and says `told`
    // (what wasn't done, and why) in its notice line.
    void refused(const QString& told);

private:
    // The status bar's line follows the running transfer's dialog: shown
    // while the dialog is hidden or gone, empty otherwise.
    void update_status();

    QWidget* window_;
    QPointer<XmodemProgressDialog>& progress_dialog_;
    QPointer<XmodemProgressDialog>& dfu_dialog_;
    std::unique_ptr<ProgressShowing> running_;
    QString running_title_;
    int running_percent_ = 0;
    QPointer<QLabel> status_;
    // The context of the connections to the running dialog: they go with
    // this object.
    QObject watcher_;
};
