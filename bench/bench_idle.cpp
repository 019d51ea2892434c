// CPU use of the configurator while it sits idle: with no gauge (searching
// the real port list every second, and once more with an empty list in its
// place, which leaves the cost of everything but the search), then linked to
// a gauge that stays silent (a simulated gauge on a pseudo-terminal). The figure is the CPU time
// of the user-interface thread, where all of the configurator runs, as a
// share of one core; the whole process, which also holds the simulator's
// thread, is shown beside it.
//
//   bench_idle [SECONDS]      (default 30, per case)
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "zorvex_connect.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

struct Figures {
    double wall_s = 0;
    double ui_thread_pct = 0;
    double process_pct = 0;
};

// Runs the event loop for `seconds` and measures what it cost.
Figures measure(double seconds) {
    const double thread0 = cpu_seconds(RUSAGE_THREAD);
    const double process0 = cpu_seconds(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    Figures f;
    f.wall_s = wall.nsecsElapsed() / 1e9;
    f.ui_thread_pct = 100.0 * (cpu_seconds(RUSAGE_THREAD) - thread0) / f.wall_s;
    f.process_pct = 100.0 * (cpu_seconds(RUSAGE_SELF) - process0) / f.wall_s;
    return f;
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The configurator's console lines would drown the figures: they go to
// /dev/null while a case runs (they are still written, as in real use).
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

void print(const char* name, const Figures& f) {
    std::printf("  %-36s %6.1f s   UI thread %6.3f %%   process %6.3f %%   %s\n", name, f.wall_s,
                f.ui_thread_pct, f.process_pct, f.ui_thread_pct < 1.0 ? "(< 1 %)" : "(>= 1 %)");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    register_resources();
    QApplication app(argc, argv);
    double seconds = 30.0;
    if (argc > 1) {
        bool ok = false;
        seconds = QString::fromLocal8Bit(argv[1]).toDouble(&ok);
        if (!ok || seconds <= 0) {
            std::fprintf(stderr, "usage: bench_idle [SECONDS]\n");
            return 2;
        }
    }
    std::printf("Idle CPU use over %.1f s per case, as %% of one core\n", seconds);
    std::fflush(stdout);

    Figures no_gauge;
    {
        QuietStdout quiet;
        MainWindow window;
        window.show();
        settle(200);
        no_gauge = measure(seconds);
    }
    print("no gauge (system port list)", no_gauge);

    Figures no_ports;
    {
        QuietStdout quiet;
        FakePorts ports;
        MainWindow window(ports.lister());
        window.show();
        settle(200);
        no_ports = measure(seconds);
    }
    print("no gauge (empty port list)", no_ports);

    Figures silent;
    bool linked = false;
    {
        QuietStdout quiet;
        FakePorts ports;
        GaugeSimulator sim(&ports);
        sim.set_silent(true);
        MainWindow window(ports.lister());
        window.show();
        linked = GaugeSimulator::wait_until(
            [&] { return window.serial && window.serial->is_open(); }, 5000);
        if (linked) {
            // Past the Read request, which the silent gauge never answers.
            settle(500);
            silent = measure(seconds);
            linked = window.serial && window.serial->is_open();
        }
    }
    if (!linked) {
        std::fprintf(stderr, "bench_idle: the simulated gauge was not linked throughout\n");
        return 1;
    }
    print("silent gauge linked (simulated)", silent);
    return 0;
}
