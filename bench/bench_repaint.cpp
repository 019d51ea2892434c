// What X11's shared-memory image transport (MIT-SHM) costs and gives this
// program's windows, against Qt's plain image requests (QT_XCB_NO_MITSHM=1),
// on a private Xvfb server per run. Each run is a process of its own (the
// transport is chosen when Qt connects to the display), the two transports
// interleaved, alternating which goes first. In each run:
//   repaint   the main window painted whole and sent (repaint(), then a
//             round trip to the server, so that the server has drawn it);
//   expose    the main window uncovered by another window: the server asks
//             for the uncovered part, Qt sends it again from its backing
//             store (the expose handled, then a round trip);
//   crop drag the crop dialog with a large picture, zoomed in, dragged a few
//             pixels a step (the move handled and painted, then a round trip);
//   marquee   one frame of the six selectors' scroll steps (each box one
//             step, the window's frame, then a round trip).
// Per operation: the wall time (median and spread), this process's CPU time
// and the X server's (both from /proc/PID/schedstat), each over all
// operations of the run. And the pictures: the X server's pixels of the
// main window and of the crop dialog after the same steps, compared between
// the transports.
//
//   bench_repaint [ROUNDS]       ROUNDS defaults to 5
#include "app/photo_crop_dialog.h"
#include "app/widepopupcombobox.h"
#include "app/zorvex_connect.h"
#include "private_xvfb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include <unistd.h>

namespace {

double now_us() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 1000.0;
}

// Time a process has spent on a CPU, in microseconds.
double run_time_us(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(0).toDouble() / 1000.0;
}

// A round trip to the X server: everything sent before has been handled.
void round_trip() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void settle(int ms) {
    const double until = now_us() + ms * 1000.0;
    while (now_us() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool wait_exposed(QWidget& widget) {
    const double until = now_us() + 5e6;
    while (now_us() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (widget.windowHandle() && widget.windowHandle()->isExposed())
            return true;
    }
    return false;
}

// Counts the expose events of a window.
class Exposes : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose)
            ++count;
        return false;
    }
};

// One measured operation of a run: wall time per operation, and CPU per
// operation of this process and of the server.
struct Measured {
    std::vector<double> wall_us;
    double cpu_us = 0, server_us = 0;
};

Measured measure(int times, qint64 server, const std::function<void()>& prepare,
                 const std::function<void()>& operation) {
    Measured m;
    double own = 0, theirs = 0;
    for (int i = 0; i < times; ++i) {
        if (prepare)
            prepare();
        const double own0 = run_time_us(getpid()), theirs0 = run_time_us(server);
        const double t0 = now_us();
        operation();
        round_trip();
        m.wall_us.push_back(now_us() - t0);
        own += run_time_us(getpid()) - own0;
        theirs += run_time_us(server) - theirs0;
    }
    m.cpu_us = own / times;
    m.server_us = theirs / times;
    return m;
}

// The X server's pixels of a top-level widget.
QImage shown(QWidget& widget) {
    round_trip();
    return widget.screen()
        ->grabWindow(widget.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32)
        .copy(QRect(QPoint(0, 0), widget.size()));
}

// A large picture with detail everywhere, as a phone photo has.
QString write_picture(const QString& folder) {
    QImage picture(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator noise(29);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = qRgb((x / 7) % 256, (y / 5) % 256, ((x ^ y) + int(noise.bounded(32))) % 256);
    }
    const QString path = QDir(folder).filePath(QStringLiteral("large.jpg"));
    picture.save(path, "JPEG", 90);
    return path;
}

void print(const char* name, const Measured& m) {
    std::vector<double> w = m.wall_us;
    std::sort(w.begin(), w.end());
    std::printf("result %s %.1f %.1f %.1f %.1f %.1f\n", name, w[w.size() / 2], w.front(), w.back(),
                m.cpu_us, m.server_us);
}

int child(int argc, char* argv[], qint64 server, const QString& folder) {
    register_resources();
    QApplication app(argc, argv);
    const QString picture = write_picture(folder);

    MainWindow window([] { return std::vector<PortInfo>{}; });
    window.session().timer->stop();
    window.move(0, 0);
    window.show();
    if (!wait_exposed(window))
        return 1;
    settle(300);
    QList<AdvancedComboBox*> boxes = window.findChildren<AdvancedComboBox*>();
    // The marquees from their start, then still: the same picture each run.
    for (AdvancedComboBox* box : std::as_const(boxes)) {
        box->_on_text_changed(box->currentText());
        box->stop_timers();
    }
    settle(100);
    shown(window).save(QDir(folder).filePath(QStringLiteral("window.png")));

    print("repaint", measure(100, server, {}, [&] { window.repaint(); }));

    QWidget cover(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    cover.setGeometry(window.geometry().adjusted(-10, -10, 10, 10));
    Exposes exposes;
    window.windowHandle()->installEventFilter(&exposes);
    print("expose", measure(
                        50, server,
                        [&] {
                            cover.show();
                            wait_exposed(cover);
                            round_trip();
                            QCoreApplication::processEvents();
                        },
                        [&] {
                            const int before = exposes.count;
                            cover.hide();
                            const double until = now_us() + 5e6;
                            while (exposes.count == before && now_us() < until)
                                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                            QCoreApplication::processEvents();
                        }));
    window.windowHandle()->removeEventFilter(&exposes);

    int step = 0;
    print("marquee", measure(100, server, {}, [&] {
              // The steps of a frame; every tenth frame back to the start.
              for (AdvancedComboBox* box : std::as_const(boxes)) {
                  if (++step % 60 == 0)
                      box->_on_text_changed(box->currentText());
                  else
                      box->_scroll_text();
                  box->stop_timers();
              }
              QCoreApplication::sendPostedEvents();
          }));

    CropDialog dialog(picture, &window);
    dialog.show();
    if (!wait_exposed(dialog))
        return 1;
    settle(200);
    const QPointF centre(dialog.width() / 2.0, 130);
    for (int i = 0; i < 20; ++i) {
        QWheelEvent zoom(centre, dialog.mapToGlobal(centre), {}, {0, 120}, Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&dialog, &zoom);
    }
    QMouseEvent press(QEvent::MouseButtonPress, centre, dialog.mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &press);
    QPointF at = centre;
    int move = 0;
    print("crop-drag", measure(100, server, {}, [&] {
              // Round and round a small square.
              static const QPointF steps[] = {{3, 0}, {0, 3}, {-3, 0}, {0, -3}};
              at += steps[(move++ / 5) % 4];
              QMouseEvent drag(QEvent::MouseMove, at, dialog.mapToGlobal(at), Qt::NoButton,
                               Qt::LeftButton, Qt::NoModifier);
              QCoreApplication::sendEvent(&dialog, &drag);
              QCoreApplication::sendPostedEvents();
          }));
    QMouseEvent release(QEvent::MouseButtonRelease, at, dialog.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &release);
    settle(100);
    shown(dialog).save(QDir(folder).filePath(QStringLiteral("crop.png")));
    dialog.reject();
    return 0;
}

struct Result {
    std::vector<double> wall, low, high, cpu, server;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 4 && std::string(argv[1]) == "--child")
        return child(argc, argv, QString::fromLocal8Bit(argv[2]).toLongLong(),
                     QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const QStringList modes = {QStringLiteral("MIT-SHM"), QStringLiteral("QT_XCB_NO_MITSHM=1")};
    std::map<QString, std::map<QString, Result>> results;
    std::map<QString, std::vector<QImage>> windows, crops;
    QTemporaryDir folder;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < modes.size(); ++k) {
            const QString mode = modes[(k + round) % modes.size()];
            PrivateXvfb xvfb;
            if (!xvfb.start()) {
                std::fprintf(stderr, "bench_repaint: no Xvfb\n");
                return 1;
            }
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb.display()));
            env.insert(QStringLiteral("XDG_STATE_HOME"), folder.path());
            env.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("*.debug=false;qt.qpa.*=false"));
            if (mode == modes[1])
                env.insert(QStringLiteral("QT_XCB_NO_MITSHM"), QStringLiteral("1"));
            else
                env.remove(QStringLiteral("QT_XCB_NO_MITSHM"));
            QProcess run;
            run.setProcessEnvironment(env);
            run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            const QString out = folder.filePath(QString::number(round) + mode.left(3));
            QDir().mkpath(out);
            run.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--child"), QString::number(xvfb.pid()), out});
            if (!run.waitForFinished(120000) || run.exitCode() != 0) {
                std::fprintf(stderr, "bench_repaint: the %s run failed\n", qPrintable(mode));
                return 1;
            }
            for (const QByteArray& line : run.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> f = line.split(' ');
                if (f.size() != 7 || f[0] != "result")
                    continue;
                Result& r = results[QString::fromLatin1(f[1])][mode];
                r.wall.push_back(f[2].toDouble());
                r.low.push_back(f[3].toDouble());
                r.high.push_back(f[4].toDouble());
                r.cpu.push_back(f[5].toDouble());
                r.server.push_back(f[6].toDouble());
            }
            windows[mode].push_back(QImage(QDir(out).filePath(QStringLiteral("window.png"))));
            crops[mode].push_back(QImage(QDir(out).filePath(QStringLiteral("crop.png"))));
        }
    }
    std::printf("Repaints on Xvfb, %d runs per transport, interleaved; per operation, medians "
                "over the runs of each run's median wall time (its lowest .. highest), this "
                "process's CPU and the X server's\n",
                rounds);
    for (const auto& [operation, by_mode] : results) {
        std::printf("  %s\n", qPrintable(operation));
        for (const QString& mode : modes) {
            const Result& r = by_mode.at(mode);
            std::printf(
                "    %-20s wall %8.1f us (%.1f .. %.1f)  CPU %8.1f us  server %8.1f us\n",
                qPrintable(mode), median(r.wall), *std::min_element(r.low.begin(), r.low.end()),
                *std::max_element(r.high.begin(), r.high.end()), median(r.cpu), median(r.server));
        }
        const Result& shm = by_mode.at(modes[0]);
        const Result& plain = by_mode.at(modes[1]);
        std::printf("    no MIT-SHM / MIT-SHM: wall %.2fx, CPU %.2fx, server %.2fx, both %.2fx\n",
                    median(plain.wall) / median(shm.wall), median(plain.cpu) / median(shm.cpu),
                    median(plain.server) / median(shm.server),
                    (median(plain.cpu) + median(plain.server)) /
                        (median(shm.cpu) + median(shm.server)));
    }
    const auto same = [](const std::vector<QImage>& a, const std::vector<QImage>& b) {
        for (const QImage& x : a)
            for (const QImage& y : b)
                if (x.isNull() || x != y)
                    return false;
        return true;
    };
    std::printf("  pictures: main window %s, crop dialog %s\n",
                same(windows[modes[0]], windows[modes[1]]) ? "identical" : "DIFFER",
                same(crops[modes[0]], crops[modes[1]]) ? "identical" : "DIFFER");
    return 0;
}
