// A private X display (Xvfb) for tests that start a program with its window
// and work it as a user would, with xdotool. There is no window manager: a
// main window sits at the top left corner, without a frame.
#pragma once

#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class VirtualDisplay {
public:
    // Why a test on a display can't run here: the first of Xvfb and `tools`
    // that is not installed, named; empty when all are.
    static QString missing(const QStringList& tools = {QStringLiteral("xdotool"),
                                                       QStringLiteral("xwininfo")});

    // Starts Xvfb with one screen of `screen` pixels on a display number
    // nobody uses; name() is empty when it didn't come up.
    explicit VirtualDisplay(const QSize& screen = QSize(1024, 768));
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", for DISPLAY.
    const QString& name() const { return name_; }

    // `tool` (xdotool, xprop) on this display: its output, or nothing when
    // it failed.
    std::optional<QString> run(const QString& tool, const QStringList& arguments) const;
    std::optional<QString> xdotool(const QStringList& arguments) const {
        return run(QStringLiteral("xdotool"), arguments);
    }
    // The visible window whose title matches `title` (a regular expression);
    // 0 when none appeared within `timeout_ms`.
    qulonglong wait_window(const QString& title, int timeout_ms = 30000) const;
    // Whether `window` has the keyboard focus within `timeout_ms`.
    bool wait_focus(qulonglong window, int timeout_ms = 5000) const;
    QRect geometry(qulonglong window) const;
    // A left click at (x, y) of the screen.
    bool click(int x, int y) const;
    // A click on the menu bar's title at (x, y), and the menu it opened: the
    // geometry of the menu's window (an override-redirect popup) once it
    // shows; empty when none showed within `timeout_ms`.
    QRect open_menu(int x, int y, int timeout_ms = 10000) const;
    // A click on entry `index` (from 0) of the `count` entries, all alike and
    // without separators, of the open menu `menu`.
    bool click_menu_entry(const QRect& menu, int index, int count) const;

private:
    QProcess server_;
    QString name_;
};
