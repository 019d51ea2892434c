// How close a full owner-logo upload comes to its floor: 115200 bytes through
// the real sender and QSerialPort to the simulated gauge on a pseudo-terminal,
// with the 1 ms gap the callers ask for, against 3600 bare 1 ms sleeps timed
// in the same process. The gap dominates; the ratio shows what the packets,
// the port and the turnaround add on top. Prints numbers, asserts nothing
// about time; fails only when the image did not arrive intact.
#include "transfer/xmodem_sender.h"

#include "link/serial_port.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "simulator/xmodem_receiver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

constexpr int LOGO_BYTES = 115200;
constexpr int BLOCKS = LOGO_BYTES / DATA_LEN;
constexpr int GAP_MS = 1;

QByteArray logo_image() {
    QByteArray data(LOGO_BYTES, '\0');
    for (int i = 0; i < LOGO_BYTES; ++i)
        data[i] = static_cast<char>((i * 31 + i / 240) & 0xFF);
    return data;
}

double ms_since(const QElapsedTimer& clock) { return clock.nsecsElapsed() / 1.0e6; }

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    FakePorts ports;
    GaugeSimulator sim(&ports);
    auto rx = std::make_shared<XmodemReceiver>();
    rx->set_expected_operation(4);
    rx->set_expected_offset(0x20000);
    rx->set_expected_length(LOGO_BYTES);
    sim.set_transfer_receiver(rx);

    const QByteArray image = logo_image();
    double upload_ms = 0;
    try {
        std::unique_ptr<SerialPort> port = make_system_port();
        port->open(sim.device(), 115200, 0.1);
        port->write("{\"Type\": \"WRITE_OWNERLOGO\"}\n");
        port->flush();
        if (!GaugeSimulator::wait_until([&] { return rx->started(); }, 2000)) {
            std::fprintf(stderr, "the simulator did not take up the transfer\n");
            return 1;
        }

        SendOptions options;
        options.operation_type = 4;
        options.address_offset = 0x20000;
        options.interpacket_gap_ms = GAP_MS;
        // As the window's progress adapter does: let pending events run.
        options.on_progress = [](qint64, qint64) { QCoreApplication::processEvents(); };

        QElapsedTimer clock;
        clock.start();
        send_buffer(*port, image, options);
        upload_ms = ms_since(clock);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "upload failed: %s\n", error.what());
        return 1;
    }

    if (!rx->wait_finished(5000) || rx->image() != image || !rx->errors().isEmpty() ||
        rx->packets_seen() != BLOCKS) {
        std::fprintf(stderr, "the image did not arrive intact (%d packets, %d errors)\n",
                     rx->packets_seen(), static_cast<int>(rx->errors().size()));
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < BLOCKS; ++i)
        QThread::msleep(GAP_MS);
    const double floor_ms = ms_since(clock);

    std::printf("logo upload: %d bytes, %d packets, gap %d ms\n", LOGO_BYTES, BLOCKS, GAP_MS);
    std::printf("upload  %.1f ms (%.3f ms per packet)\n", upload_ms, upload_ms / BLOCKS);
    std::printf("floor   %.1f ms (%d x msleep(%d))\n", floor_ms, BLOCKS, GAP_MS);
    std::printf("ratio   %.3f (target <= 1.25)\n", upload_ms / floor_ms);
    return 0;
}
