// CPU use of the configurator while it sits idle, against an empty
// QMainWindow of the same size (bench_idle_bare_window), each run as its own
// process, on the offscreen platform and on a real X display (Xvfb). The
// programs take turns, round after round, so that the machine's load falls on
// all alike; each run is left to settle, then its whole process's CPU time
// over the measured span is taken as a share of one core. Prints the medians
// and their ratio to the first other build given (or to the bare window).
//
// Cases:
//   no gauge    the real executable with the system port list of this host;
//   udev gauge  (root only) the same inside a simulated
//               USB gauge port in the tool's udev mode, whose gauge stays
//               silent: the link is open and supervised, the release check
//               ten seconds after opening is left out of the span.
//
//   bench_idle [--seconds S] [--rounds N] [--compare NAME=PATH]... [--only CASE]
//     --compare NAME=PATH  also measures another build of the executable (the
//                          figures before a change), interleaved with the others.
#include "support/simulated_usb_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace {

struct Program {
    QString name;
    QString path;
    std::vector<double> pct[2]; // per platform
};

struct Platform {
    QString name;
    QString qpa;
    QString display;
};

double monotonic_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// CPU time of a whole process (all its threads), in seconds.
std::optional<double> process_cpu_s(qint64 pid) {
    clockid_t clock{};
    if (clock_getcpuclockid(static_cast<pid_t>(pid), &clock) != 0)
        return std::nullopt;
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0)
        return std::nullopt;
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// One run: start, settle, measure, end. Percent of one core, or absent.
std::optional<double> run_once(const Program& program, const Platform& platform, double settle_s,
                               double seconds) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program's support log goes to a folder of this run, not into the
    // user's state folder.
    const QTemporaryDir state;
    env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform.qpa);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;qt.qpa.*=false"));
    if (!platform.display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), platform.display);
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program.path, {});
    if (!process.waitForStarted(10000)) {
        std::fprintf(stderr, "bench_idle: %s did not start\n", qPrintable(program.path));
        return std::nullopt;
    }
    const qint64 pid = process.processId();
    QThread::msleep(static_cast<unsigned long>(settle_s * 1000));
    const auto cpu0 = process_cpu_s(pid);
    const double wall0 = monotonic_s();
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
    const auto cpu1 = process_cpu_s(pid);
    const double wall1 = monotonic_s();
    const bool running = process.state() == QProcess::Running;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (!running || !cpu0 || !cpu1) {
        std::fprintf(stderr, "bench_idle: %s ended early on %s\n", qPrintable(program.name),
                     qPrintable(platform.name));
        return std::nullopt;
    }
    return 100.0 * (*cpu1 - *cpu0) / (wall1 - wall0);
}

// An Xvfb server of our own for the X display runs.
class Xvfb {
public:
    bool start() {
        for (int n = 90 + getpid() % 100; n < 400; ++n) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            if (QFileInfo::exists(socket) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            server_.setStandardOutputFile(QProcess::nullDevice());
            server_.setStandardErrorFile(QProcess::nullDevice());
            server_.start(QStringLiteral("Xvfb"),
                          {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!server_.waitForStarted(5000))
                return false;
            for (int i = 0; i < 100 && !QFileInfo::exists(socket); ++i)
                QThread::msleep(50);
            if (!QFileInfo::exists(socket)) {
                stop();
                return false;
            }
            display_ = QStringLiteral(":%1").arg(n);
            return true;
        }
        return false;
    }
    void stop() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000))
                server_.kill();
            server_.waitForFinished(5000);
        }
    }
    ~Xvfb() { stop(); }
    QString display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

// Medians per platform; the ratio is to the first build given with
// --compare (the figures before a change), or to the bare window.
void print_case(const char* title, std::vector<Program>& programs,
                const std::vector<Platform>& platforms, int rounds, double seconds) {
    const Program& reference = programs.size() > 2 ? programs[2] : programs.front();
    std::printf("%s: %d rounds of %.0f s, %% of one core (whole process), medians; ratio to %s\n",
                title, rounds, seconds, qPrintable(reference.name));
    std::printf("  %-26s", "");
    for (const Platform& platform : platforms)
        std::printf(" %10s %7s", qPrintable(platform.name), "ratio");
    std::printf("\n");
    for (const Program& program : programs) {
        std::printf("  %-26s", qPrintable(program.name));
        for (std::size_t p = 0; p < platforms.size(); ++p) {
            const double base = median(reference.pct[p]);
            const double mine = median(program.pct[p]);
            if (base > 0)
                std::printf(" %9.3f%% %6.2fx", mine, mine / base);
            else
                std::printf(" %9.3f%% %7s", mine, "-");
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    double seconds = 8;
    int rounds = 3;
    QStringList compare;
    QString only;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--compare") && args[i + 1].contains(QLatin1Char('=')))
            compare.append(args[i + 1]);
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
    }
    if (seconds <= 0 || rounds <= 0 || (args.size() % 2) == 0) {
        std::fprintf(stderr,
                     "usage: bench_idle [--seconds S] [--rounds N] [--compare NAME=PATH]... "
                     "[--only CASE]\n");
        return 2;
    }

    const QString here = QCoreApplication::applicationDirPath();
    std::vector<Program> programs = {
        {QStringLiteral("bare window"), here + QStringLiteral("/bench_idle_bare_window"), {}},
        {QStringLiteral("configurator"), QString::fromUtf8(ZORVEX_CONNECT_PATH), {}},
    };
    for (const QString& other : compare) {
        const qsizetype at = other.indexOf(QLatin1Char('='));
        programs.push_back({other.left(at), other.mid(at + 1), {}});
    }

    Xvfb xvfb;
    std::vector<Platform> platforms = {
        {QStringLiteral("offscreen"), QStringLiteral("offscreen"), {}}};
    if (xvfb.start())
        platforms.push_back({QStringLiteral("Xvfb"), QStringLiteral("xcb"), xvfb.display()});
    else
        std::fprintf(stderr, "bench_idle: no Xvfb, offscreen only\n");

    const auto measure_all = [&](double settle_s) {
        for (int round = 0; round < rounds; ++round)
            for (std::size_t p = 0; p < platforms.size(); ++p)
                for (Program& program : programs)
                    if (const auto pct = run_once(program, platforms[p], settle_s, seconds))
                        program.pct[p].push_back(*pct);
    };

    if (only.isEmpty() || only == QLatin1String("no-gauge")) {
        measure_all(3.0);
        print_case("no gauge, system port list", programs, platforms, rounds, seconds);
    }
    if (only == QLatin1String("udev-gauge")) {
        // Inside the tool's namespace: past the opening and the release check.
        measure_all(12.5);
        print_case("silent gauge linked, simulated USB port (udev mode)", programs, platforms,
                   rounds, seconds);
        return 0;
    }
    if (!only.isEmpty())
        return 0;

    if (const QString why = simulated_usb_port_missing(); !why.isEmpty()) {
        std::printf("(%s: skipped)\n", qPrintable(why));
        return 0;
    }
    xvfb.stop();
    QProcess inner;
    const QString state =
        QDir::tempPath() + QStringLiteral("/bench-idle-usb-port-%1").arg(getpid());
    inner.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList inner_args = {simulated_usb_port_tool(),
                              QStringLiteral("--dir"),
                              state,
                              QStringLiteral("run"),
                              QStringLiteral("--mode"),
                              QStringLiteral("udev"),
                              QStringLiteral("--"),
                              QCoreApplication::applicationFilePath(),
                              QStringLiteral("--seconds"),
                              QString::number(seconds),
                              QStringLiteral("--rounds"),
                              QString::number(rounds),
                              QStringLiteral("--only"),
                              QStringLiteral("udev-gauge")};
    for (const QString& other : compare)
        inner_args << QStringLiteral("--compare") << other;
    inner.start(QStringLiteral("bash"), inner_args);
    inner.waitForFinished(-1);
    QDir(state).removeRecursively();
    return inner.exitCode();
}
