// The project's simulated USB serial port of the gauge
// (tools/simulated-usb-port.sh) in tests and benchmarks: the unmodified
// configurator finds /dev/ttyACM0, USB 0483:5740, in a mount namespace of the
// tool's, and the gauge simulator plays its device end. Programs that use it
// are given ZORVEX_SIMULATED_USB_PORT, the tool's place in the source tree.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include <unistd.h>

inline QString simulated_usb_port_tool() {
    return QStringLiteral(ZORVEX_SIMULATED_USB_PORT);
}

// Why a simulated port can't be made here (it needs root, unshare, nsenter
// and socat), or empty when it can.
inline QString simulated_usb_port_missing() {
    if (geteuid() != 0)
        return QStringLiteral("the simulated USB port needs root");
    for (const char* tool : {"unshare", "nsenter", "socat"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool) +
                   QStringLiteral(" is missing for the simulated USB port (scripts/install-deps)");
    return {};
}

// A simulated port held by a process that only waits, in a folder of its own;
// programs are started inside it with enter().
class SimulatedUsbPort {
public:
    // `options`: the tool's run options (--mode udev, --serial ...).
    explicit SimulatedUsbPort(const QStringList& options = {});
    ~SimulatedUsbPort();
    SimulatedUsbPort(const SimulatedUsbPort&) = delete;
    SimulatedUsbPort& operator=(const SimulatedUsbPort&) = delete;

    // Plugged in, with the namespace set up.
    bool ready() const { return ready_; }
    // The device end, where the gauge simulator attaches.
    QString gauge_end() const;
    // The command line that runs a program inside the namespace, in the same
    // process (so that a signal sent to it reaches the program).
    QStringList enter() const;
    // The tool's command (unplug, plug, replug, status) with its arguments:
    // whether it succeeded.
    bool tool(const QStringList& arguments) const;
    // `command` run inside to its end: its standard output, or nothing when
    // it failed.
    std::optional<QByteArray> inside(const QStringList& command) const;

private:
    QTemporaryDir dir_;
    QProcess holder_;
    bool ready_ = false;
};
