// How close a full owner-logo upload comes to its floor: 115200 bytes through
// the real sender and QSerialPort to the simulated gauge on a pseudo-terminal,
// with the 1 ms gap the callers ask for and the window's own progress
// handling (a shown progress dialog, its bar set from each report, pending
// events run), against the floor of 3600 gaps of 1 ms. Each run times an
// upload and, right after it in the same process, 3600 bare 1 ms sleeps with
// the fine timer slack the sender sets (what the gaps alone cost here), so
// load falls on both alike. Printed: medians with their spread (lowest and
// highest), the ratios, and where the time of a packet goes beyond its gap:
// the port's write, the wait for the answer (the gauge's turnaround through
// the pseudo-terminal), the progress handling, and the rest (the gap's
// oversleep and the loop); beside the answer wait, the bare round trip of a
// pseudo-terminal (64 bytes out, one back, a thread answering), timed in
// each run too. Prints numbers, asserts nothing about time; fails only when
// the image did not arrive intact.
//
//   bench_logo_upload [RUNS]      (default 5)
#include "transfer/timer_slack.h"
#include "transfer/xmodem_sender.h"

#include "app/xmodem_progress_dialog.h"
#include "link/serial_port.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "simulator/xmodem_receiver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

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

struct Spread {
    double median, low, high;
};

Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    return {median, v.front(), v.back()};
}

// The real port, with the time spent in each of its operations counted.
class TimedPort final : public SerialPort {
public:
    explicit TimedPort(std::unique_ptr<SerialPort> port) : port_(std::move(port)) {}
    double write_ms = 0, read_ms = 0, flush_ms = 0;

    template <class F> static auto timed(double& total, F f) {
        QElapsedTimer clock;
        clock.start();
        auto result = f();
        total += ms_since(clock);
        return result;
    }

    void open(const QString& name, int baud, double timeout_s) override {
        port_->open(name, baud, timeout_s);
    }
    bool is_open() const override { return port_->is_open(); }
    qint64 in_waiting() override { return port_->in_waiting(); }
    QByteArray readline() override { return port_->readline(); }
    QByteArray read_byte() override {
        return timed(read_ms, [this] { return port_->read_byte(); });
    }
    void write(const QByteArray& data) override {
        timed(write_ms, [&] {
            port_->write(data);
            return 0;
        });
    }
    void flush() override {
        timed(flush_ms, [this] {
            port_->flush();
            return 0;
        });
    }
    void set_timeout(double timeout_s) override { port_->set_timeout(timeout_s); }
    double timeout() const override { return port_->timeout(); }
    void close() override { port_->close(); }

private:
    std::unique_ptr<SerialPort> port_;
};

struct Upload {
    double total_ms, write_ms, answer_ms, flush_ms, progress_ms;
    int reports;
};

// One whole upload to a fresh simulated gauge, or nothing.
std::optional<Upload> upload_once(const QByteArray& image) {
    FakePorts ports;
    GaugeSimulator sim(&ports);
    auto rx = std::make_shared<XmodemReceiver>();
    rx->set_expected_operation(4);
    rx->set_expected_offset(0x20000);
    rx->set_expected_length(LOGO_BYTES);
    sim.set_transfer_receiver(rx);

    XmodemProgressDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Enviando imagem"));
    dialog.show();
    dialog.start_timer();
    Upload upload{};
    try {
        TimedPort port(make_system_port());
        port.open(sim.device(), 115200, 0.1);
        port.write("{\"Type\": \"WRITE_OWNERLOGO\"}\n");
        port.flush();
        if (!GaugeSimulator::wait_until([&] { return rx->started(); }, 2000)) {
            std::fprintf(stderr, "the simulator did not take up the transfer\n");
            return std::nullopt;
        }
        port.write_ms = port.read_ms = port.flush_ms = 0;

        SendOptions options;
        options.operation_type = 4;
        options.address_offset = 0x20000;
        options.interpacket_gap_ms = GAP_MS;
        // As the window's progress handler does: the bar, then pending events.
        options.on_progress = [&](qint64 sent, qint64 total) {
            QElapsedTimer clock;
            clock.start();
            dialog.update_progress(int((double(sent) / double(total)) * 100));
            QApplication::processEvents();
            upload.progress_ms += ms_since(clock);
            ++upload.reports;
        };

        QElapsedTimer clock;
        clock.start();
        send_buffer(port, image, options);
        upload.total_ms = ms_since(clock);
        upload.write_ms = port.write_ms;
        upload.answer_ms = port.read_ms;
        upload.flush_ms = port.flush_ms;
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
    return upload;
}

// The mean round trip through a pseudo-terminal in microseconds: a packet's
// 64 bytes written to one end, a thread on the other answering one byte.
double pty_round_trip_us() {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return 0;
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::atomic<bool> stop{false};
    std::thread answering([&] {
        char buffer[4096];
        qint64 pending = 0;
        while (!stop) {
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, 2) <= 0)
                continue;
            const ssize_t n = read(master, buffer, sizeof buffer);
            for (pending += n > 0 ? n : 0; pending >= PKT_SIZE; pending -= PKT_SIZE) {
                const char ack = static_cast<char>(ACK);
                if (write(master, &ack, 1) != 1)
                    return;
            }
        }
    });
    const QByteArray packet(PKT_SIZE, '\0');
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    for (; done < BLOCKS; ++done) {
        if (write(slave, packet.constData(), PKT_SIZE) != PKT_SIZE)
            break;
        pollfd ready{slave, POLLIN, 0};
        char answer;
        if (poll(&ready, 1, 50) <= 0 || read(slave, &answer, 1) != 1)
            break;
    }
    const double us = clock.nsecsElapsed() / 1000.0 / std::max(done, 1);
    stop = true;
    answering.join();
    close(master);
    close(slave);
    return us;
}

double sleeps_ms() {
    const FineTimerSlack fine;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < BLOCKS; ++i)
        QThread::msleep(GAP_MS);
    return ms_since(clock);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    if (argc > 1 && (runs = QString::fromLocal8Bit(argv[1]).toInt()) <= 0) {
        std::fprintf(stderr, "usage: bench_logo_upload [RUNS]\n");
        return 2;
    }

    const QByteArray image = logo_image();
    std::vector<double> totals, to_floor, to_sleeps, sleeps, write_us, answer_us, flush_us,
        progress_us, rest_us, reports, pty_us;
    for (int run = 0; run < runs; ++run) {
        const std::optional<Upload> upload = upload_once(image);
        if (!upload)
            return 1;
        const double slept = sleeps_ms();
        pty_us.push_back(pty_round_trip_us());
        totals.push_back(upload->total_ms);
        sleeps.push_back(slept);
        to_floor.push_back(upload->total_ms / (BLOCKS * GAP_MS));
        to_sleeps.push_back(upload->total_ms / slept);
        const auto per_packet_us = [](double ms) { return ms * 1000.0 / BLOCKS; };
        write_us.push_back(per_packet_us(upload->write_ms));
        answer_us.push_back(per_packet_us(upload->answer_ms));
        flush_us.push_back(per_packet_us(upload->flush_ms));
        progress_us.push_back(per_packet_us(upload->progress_ms));
        rest_us.push_back(per_packet_us(upload->total_ms - upload->write_ms - upload->answer_ms -
                                        upload->flush_ms - upload->progress_ms) -
                          1000.0 * GAP_MS);
        reports.push_back(upload->reports);
    }

    const auto line = [](const char* name, const Spread& s, const char* unit, const char* what) {
        std::printf("  %-22s %9.3f %s  (%.3f .. %.3f)%s\n", name, s.median, unit, s.low, s.high,
                    what);
    };
    std::printf("logo upload: %d bytes, %d packets, gap %d ms, window's progress handling; "
                "%d runs, medians (lowest .. highest)\n",
                LOGO_BYTES, BLOCKS, GAP_MS, runs);
    line("upload", spread(totals), "ms", "");
    line("3600 sleeps of 1 ms", spread(sleeps), "ms", " fine timer slack");
    line("ratio to the floor", spread(to_floor), "x ", " 3600 x 1 ms");
    line("ratio to the sleeps", spread(to_sleeps), "x ", " what the gaps cost here");
    std::printf("  per packet beyond its 1 ms gap:\n");
    line("write", spread(write_us), "us", "");
    line("flush", spread(flush_us), "us", "");
    line("answer wait", spread(answer_us), "us", " gauge's turnaround");
    line("  bare pty round trip", spread(pty_us), "us", " the wire's own share of it");
    line("progress", spread(progress_us), "us", " dialog and events, over all packets");
    line("gap oversleep, loop", spread(rest_us), "us", "");
    line("progress reports", spread(reports), "  ", "");
    return 0;
}
