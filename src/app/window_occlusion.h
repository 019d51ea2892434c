// Whether a top-level window is wholly covered by other windows, as far as
// the window system tells: X11 does (a visibility notice per window, sent
// without a compositor; a compositing desktop always reports a window as
// seen). Elsewhere a window is never reported covered. Qt itself reports a
// minimized or unmapped window (QWindow::isExposed), not a covered one.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

class WindowOcclusion : public QObject {
    Q_OBJECT

public:
    // The one follower, on the application object.
    static WindowOcclusion& instance();

    // Starts following `window` (a top-level window that has its native
    // window); following it again costs nothing.
    void watch(QWindow* window);
    bool covered(const QWindow* window) const;

signals:
    void changed(QWindow* window);

protected:
    explicit WindowOcclusion(QObject* parent) : QObject(parent) {}
    // For the platform's follower: sets what the window system said.
    void set_covered(QWindow* window, bool covered);
    // Asks the window system for the notices about `window`, once per
    // native window.
    virtual void follow(QWindow* window);

private:
    QList<QPointer<QWindow>> covered_;
};
