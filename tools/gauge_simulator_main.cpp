// Standalone gauge simulator for manual runs: plays the gauge on a new
// pseudo-terminal (its name is printed), or on the device end of a simulated
// USB port given as the argument, e.g.
//   tools/simulated-usb-port.sh run -- build/src/zorvex-connect &
//   build/tools/zorvex-gauge-sim /tmp/zorvex-usb-port/gauge
// It answers the Read request, confirms Saves and memory formats, receives
// logo and firmware transfers, and prints every line it receives.
#include "simulator/gauge_simulator.h"
#include "simulator/xmodem_receiver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {
volatile std::sig_atomic_t stop_requested = 0;
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, [](int) { stop_requested = 1; });
    std::signal(SIGTERM, [](int) { stop_requested = 1; });
    const QStringList args = app.arguments();
    const QString device_end = args.size() > 1 ? args.at(1) : QString();

    QTextStream out(stdout);
    while (!stop_requested) {
        std::unique_ptr<GaugeSimulator> sim;
        if (device_end.isEmpty()) {
            sim = std::make_unique<GaugeSimulator>();
            out << "gauge: playing on " << sim->device() << Qt::endl;
        } else {
            if (!QFileInfo::exists(device_end)) {
                QThread::msleep(200);
                continue;
            }
            sim = std::make_unique<GaugeSimulator>(GaugeSimulator::AttachTo{device_end});
            out << "gauge: attached to " << device_end << Qt::endl;
        }
        sim->set_transfer_receiver(std::make_shared<XmodemReceiver>());
        // The gauge confirms a PID reset as it confirms any Save.
        sim->set_confirm_pid_resets(true);
        qsizetype shown = 0;
        // Reattach when a simulated port is unplugged and plugged in again.
        while (!stop_requested && (device_end.isEmpty() || QFileInfo::exists(device_end))) {
            const QList<QByteArray> lines = sim->lines();
            for (; shown < lines.size(); ++shown)
                out << "gauge RX: " << QString::fromUtf8(lines.at(shown).left(300)) << Qt::endl;
            QThread::msleep(100);
        }
        if (device_end.isEmpty())
            break;
    }
    return 0;
}
