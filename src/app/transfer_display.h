// How the block transfers of the gauge session show in the window: the
// progress dialog of the running one (its bar and remaining time), its end
// (the success box, or the failure in a critical box), and the dialog
// brought back to the front when an action is turned away meanwhile. The
// window connects it to the session's transfer signals.
#pragma once

#include "session/gauge_session.h"

#include <QPointer>
#include <QString>

#include <memory>

class ProgressShowing;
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

    void started(GaugeSession::Upload what);
    void progress(qint64 sent, qint64 total);
    void finished(GaugeSession::TransferEnd end, const QString& error);
    // An action was turned away: the user at the desk sees why it did
    // nothing.
    void refused();

private:
    QWidget* window_;
    QPointer<XmodemProgressDialog>& progress_dialog_;
    QPointer<XmodemProgressDialog>& dfu_dialog_;
    std::unique_ptr<ProgressShowing> running_;
};
