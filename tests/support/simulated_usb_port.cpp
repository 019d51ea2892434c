/*
 * Keeps the port alive through one long-running bash process that runs the tool, and talks to it
 * afterwards through further short bash processes. What joins them is the temporary folder, passed
 * to each call as --dir. The constructor blocks until the tool's pid file has content or the wait
 * ends, and ready_ tells which, so a caller checks it before using the rest. The destructor ends
 * the holder while that folder still exists.
 */
#include "support/simulated_usb_port.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>

namespace {
constexpr int TIMEOUT_MS = 30000;

QString state_file(const QTemporaryDir& dir, const QString& name) {
    return dir.filePath(QStringLiteral("state/") + name);
}
} // namespace

SimulatedUsbPort::SimulatedUsbPort(const QStringList& options) {
    holder_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder_.start(
        QStringLiteral("bash"),
        QStringList{simulated_usb_port_tool(), QStringLiteral("--dir"), dir_.path(),
                    QStringLiteral("run")} +
            options +
            QStringList{QStringLiteral("--"), QStringLiteral("sleep"), QStringLiteral("infinity")});
    // The tool writes the namespace's process once the port is plugged in.
    const QDeadlineTimer deadline(TIMEOUT_MS);
    while (!deadline.hasExpired() && holder_.state() != QProcess::NotRunning) {
        // A missing file and one created but not yet written both have size 0, so a single test
        // covers both.
        if (QFileInfo(state_file(dir_, QStringLiteral("namespace.pid"))).size() > 0) {
            ready_ = true;
            break;
        }
        QThread::msleep(20);
    }
}

SimulatedUsbPort::~SimulatedUsbPort() {
    // The tool ends its command and the pseudo-terminals it made.
    holder_.terminate();
    if (!holder_.waitForFinished(10000)) {
        holder_.kill();
        holder_.waitForFinished();
        // A killed tool can't clean up after itself, so the processes named in its pid files are
        // killed here. Text that is no number gives 0, which must be skipped: kill() with 0 would
        // signal the test's own process group.
        for (const QFileInfo& file : QDir(dir_.filePath(QStringLiteral("state")))
                                         .entryInfoList({QStringLiteral("*.pid")}, QDir::Files)) {
            QFile pid_file(file.filePath());
            if (pid_file.open(QIODevice::ReadOnly))
                if (const pid_t pid = pid_file.readAll().trimmed().toInt(); pid > 0)
                    ::kill(pid, SIGKILL);
        }
    }
}

QString SimulatedUsbPort::gauge_end() const {
    return dir_.filePath(QStringLiteral("gauge"));
}

QStringList SimulatedUsbPort::enter() const {
    return {QStringLiteral("bash"), simulated_usb_port_tool(), QStringLiteral("--dir"), dir_.path(),
            QStringLiteral("exec"), QStringLiteral("--")};
}

bool SimulatedUsbPort::tool(const QStringList& arguments) const {
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QStringLiteral("bash"),
              QStringList{simulated_usb_port_tool(), QStringLiteral("--dir"), dir_.path()} +
                  arguments);
    return run.waitForFinished(TIMEOUT_MS) && run.exitStatus() == QProcess::NormalExit &&
           run.exitCode() == 0;
}

std::optional<QByteArray> SimulatedUsbPort::inside(const QStringList& command) const {
    QStringList line = enter() + command;
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // start() takes the list by reference, so it sees the arguments without the leading bash,
    // whichever argument is evaluated first.
    run.start(line.takeFirst(), line);
    if (!run.waitForFinished(TIMEOUT_MS) || run.exitStatus() != QProcess::NormalExit ||
        run.exitCode() != 0)
        return std::nullopt;
    return run.readAllStandardOutput();
}
