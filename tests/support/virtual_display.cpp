/*
 * Works a display from outside by running command-line tools and reading what they print. The
 * constructor starts the server and learns its display number, run() hands that number to each
 * tool, and the other methods build on run(). Windows appear and gain focus in their own time, so
 * the waiting methods ask again and again until a deadline. A window id from wait_window() is what
 * wait_focus() and geometry() take.
 */
#include "support/virtual_display.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

namespace {
constexpr int TIMEOUT_MS = 30000;
}

QString VirtualDisplay::missing(const QStringList& tools) {
    for (const QString& tool : QStringList{QStringLiteral("Xvfb")} + tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool + QStringLiteral(" is missing (scripts/install-deps)");
    return {};
}

VirtualDisplay::VirtualDisplay(const QSize& screen) {
    // With -displayfd 1 the server picks a free number itself and prints it on its standard
    // output. Each tool is a short-lived client, and -noreset keeps the server from resetting when
    // the last one leaves.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    // Xvfb writes the number it took once it accepts clients.
    QByteArray number;
    const QDeadlineTimer deadline(TIMEOUT_MS);
    // The number can arrive in pieces, and only the line feed shows that it is whole: "1" followed
    // by "2\n" is display 12, named ":12". A server that exits early ends the loop before the
    // deadline.
    while (!number.contains('\n') && !deadline.hasExpired() &&
           server_.state() != QProcess::NotRunning) {
        server_.waitForReadyRead(100);
        number += server_.readAllStandardOutput();
    }
    if (number.contains('\n'))
        name_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

VirtualDisplay::~VirtualDisplay() {
    server_.terminate();
    if (!server_.waitForFinished(5000))
        server_.kill();
}

std::optional<QString> VirtualDisplay::run(const QString& tool,
                                           const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces a DISPLAY inherited from the user's session, so that the tool can't act on the real
    // desktop; the other variables stay as they are.
    env.insert(QStringLiteral("DISPLAY"), name_);
    process.setProcessEnvironment(env);
    process.start(tool, arguments);
    if (!process.waitForFinished(TIMEOUT_MS) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

qulonglong VirtualDisplay::wait_window(const QString& title, int timeout_ms) const {
    const QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
        const std::optional<QString> ids =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), title});
        // A failed search counts as "not there yet" and is repeated. When several windows match,
        // the first id printed is taken.
        if (ids && !ids->trimmed().isEmpty())
            return ids->split(u'\n').first().toULongLong();
        QThread::msleep(100);
    }
    return 0;
}

bool VirtualDisplay::wait_focus(qulonglong window, int timeout_ms) const {
    const QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
        const std::optional<QString> focus = xdotool({QStringLiteral("getwindowfocus")});
        if (focus && focus->trimmed().toULongLong() == window)
            return true;
        QThread::msleep(50);
    }
    return false;
}

QRect VirtualDisplay::geometry(qulonglong window) const {
    const std::optional<QString> shell = xdotool(
        {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)});
    // Stays empty when the tool fails, which callers can test with isEmpty().
    QRect rect;
    if (!shell)
        return rect;
    // The lines read like "WIDTH=200". Their order doesn't matter: moving an edge keeps the size,
    // and setting a size keeps the top left corner. Lines with other keys are ignored.
    for (const QString& line : shell->split(u'\n')) {
        const int value = line.section(u'=', 1).toInt();
        if (line.startsWith(QStringLiteral("X=")))
            rect.moveLeft(value);
        else if (line.startsWith(QStringLiteral("Y=")))
            rect.moveTop(value);
        else if (line.startsWith(QStringLiteral("WIDTH=")))
            rect.setWidth(value);
        else if (line.startsWith(QStringLiteral("HEIGHT=")))
            rect.setHeight(value);
    }
    return rect;
}

bool VirtualDisplay::click(int x, int y) const {
    // One xdotool run does both steps, and --sync holds the click back until the pointer has
    // moved.
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                    QString::number(y), QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

QRect VirtualDisplay::open_menu(int x, int y, int timeout_ms) const {
    if (!click(x, y))
        return {};
    // A menu is a top-level window that no window manager would frame.
    const QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
        // Depth 1 keeps the search to the root window's direct children, where a popup menu sits,
        // and leaves out the widgets inside the main window.
        const std::optional<QString> ids =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--maxdepth"), QStringLiteral("1"), QStringLiteral("--name"),
                     QString()});
        for (const QString& id : ids ? ids->split(u'\n', Qt::SkipEmptyParts) : QStringList()) {
            // The first popup found is taken as the menu, so no other popup should be showing when
            // this is called.
            const std::optional<QString> info =
                run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
            if (info && info->contains(QStringLiteral("Override Redirect State: yes")))
                return geometry(id.toULongLong());
        }
        QThread::msleep(20);
    }
    return {};
}

bool VirtualDisplay::click_menu_entry(const QRect& menu, int index, int count) const {
    // These checks also rule out a count of 0, by which the height would be divided below.
    if (menu.isEmpty() || index < 0 || index >= count)
        return false;
    // Aims at the middle of the entry: in a menu with top 100, height 90 and 3 entries, index 1
    // gives 100 + 90 * 3 / 6 = 145. Multiplying before dividing keeps the rounding error below one
    // pixel.
    return click(menu.left() + menu.width() / 4,
                 menu.top() + menu.height() * (2 * index + 1) / (2 * count));
}
