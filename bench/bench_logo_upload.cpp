// How close a full owner-logo upload comes to its floor: 115200 bytes through
// the real sender and QSerialPort to the simulated gauge on a pseudo-terminal,
// with the 1 ms gap the callers ask for, against the floor of 3600 gaps of
// 1 ms. The gap dominates; the ratio shows what the packets, the port, the
// turnaround and the oversleeping of each gap add on top. Three uploads; the
// figures are medians. Beside the nominal floor, 3600 bare 1 ms sleeps are
// timed in the same process with the thread's default timer slack and with
// the fine slack the sender sets. Prints numbers, asserts nothing about time;
// fails only when the image did not arrive intact.
//
//   bench_logo_upload [RUNS]      (default 3)
#include "transfer/timer_slack.h"
#include "transfer/xmodem_sender.h"

#include "link/serial_port.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "simulator/xmodem_receiver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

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

double ms_since(const QElapsedTimer& clock) {
    return clock.nsecsElapsed() / 1.0e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// One whole upload to a fresh simulated gauge; its time in ms, or absent.
std::optional<double> upload_once(const QByteArray& image) {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    auto rx = std::make_shared<XmodemReceiver>();
    rx->set_expected_operation(4);
    rx->set_expected_offset(0x20000);
    rx->set_expected_length(LOGO_BYTES);
    sim.set_transfer_receiver(rx);

    double upload_ms = 0;
    try {
        std::unique_ptr<SerialPort> port = make_system_port();
        port->open(sim.device(), 115200, 0.1);
        port->write("{\"Type\": \"WRITE_OWNERLOGO\"}\n");
        port->flush();
        if (!GaugeSimulator::wait_until([&] { return rx->started(); }, 2000)) {
            std::fprintf(stderr, "the simulator did not take up the transfer\n");
            return std::nullopt;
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
        return std::nullopt;
    }

    // A repeated packet (an ACK later than the sender's wait, on a loaded
    // machine) costs time but is no failure.
    if (!rx->wait_finished(5000) || rx->image() != image || !rx->errors().isEmpty() ||
        rx->packets_seen() < BLOCKS) {
        std::fprintf(stderr, "the image did not arrive intact (%d packets, %d errors)\n",
                     rx->packets_seen(), static_cast<int>(rx->errors().size()));
        return std::nullopt;
    }
    if (rx->packets_seen() > BLOCKS)
        std::printf("(%d packets sent again)\n", rx->packets_seen() - BLOCKS);
    return upload_ms;
}

double sleeps_ms() {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < BLOCKS; ++i)
        QThread::msleep(GAP_MS);
    return ms_since(clock);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 3;
    if (argc > 1 && (runs = QString::fromLocal8Bit(argv[1]).toInt()) <= 0) {
        std::fprintf(stderr, "usage: bench_logo_upload [RUNS]\n");
        return 2;
    }

    const QByteArray image = logo_image();
    std::vector<double> uploads, default_sleeps, fine_sleeps;
    for (int run = 0; run < runs; ++run) {
        const auto upload_ms = upload_once(image);
        if (!upload_ms)
            return 1;
        uploads.push_back(*upload_ms);
        default_sleeps.push_back(sleeps_ms());
        const FineTimerSlack fine;
        fine_sleeps.push_back(sleeps_ms());
    }

    const double upload = median(uploads);
    const double nominal = BLOCKS * GAP_MS;
    const double slept = median(default_sleeps);
    const double slept_fine = median(fine_sleeps);
    std::printf("logo upload: %d bytes, %d packets, gap %d ms, median of %d runs\n", LOGO_BYTES,
                BLOCKS, GAP_MS, runs);
    std::printf("upload  %.1f ms (%.3f ms per packet)\n", upload, upload / BLOCKS);
    std::printf("floor   %.1f ms (%d x %d ms)\n", nominal, BLOCKS, GAP_MS);
    std::printf("sleeps  %.1f ms with the default timer slack, %.1f ms with the fine slack "
                "(%d x msleep(%d))\n",
                slept, slept_fine, BLOCKS, GAP_MS);
    std::printf("ratio   %.3f to the floor (target <= 1.15); %.3f to the sleeps with the default "
                "slack\n",
                upload / nominal, upload / slept);
    return 0;
}
