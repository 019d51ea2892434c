// The configurator sitting idle, against an empty QMainWindow of the same
// size (bench_idle_bare_window) and against other builds of the configurator,
// each run as its own process, on the offscreen platform and on a real X
// display (a private Xvfb server per run, so no window covers another), and
// there once more under a window that covers the whole screen (what a window
// behind others or on another desktop costs). All
// programs of a round run at once, after the same settling time and over the
// same span, so that the machine's load falls on all alike. For each run:
//   CPU       the whole process's CPU time over the span, % of one core;
//   wake-ups  the voluntary context switches of all its threads over the
//             span, a second (each ends a sleep: a timer, a reply, a frame);
//   preempted the involuntary ones, a second: the thread lost its CPU while
//             it ran (on a loaded machine, mostly to the X server that its
//             own frame woke), no wake-up of its own;
//   peak RSS  its peak resident memory at the end (after settling and the
//             span: 10 s of idling with the defaults);
//   log       the growth of its support log over the span, bytes an hour
//             (the bare window keeps none).
// Printed: medians with their spread (lowest .. highest), and the ratios to
// the bare window (RSS, wake-ups) and to the first other build given (all).
//
// Cases:
//   no gauge    the real executable with the system port list of this host;
//   udev gauge  (--udev; root only) the same inside a simulated USB gauge port
//               in the tool's udev mode, whose gauge stays silent: the link is
//               open and supervised, the release check ten seconds after
//               opening is left out of the span. The programs share the one
//               port, so they take turns instead: about 20 s a run.
//
//   bench_idle [--seconds S] [--settle S] [--rounds N] [--compare NAME=PATH]...
//              [--udev]
//     --compare NAME=PATH  also measures another build of the executable (the
//                          figures before a change), in the same rounds.
#include "private_xvfb.h"
#include "support/simulated_usb_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

struct Figures {
    double cpu_pct = 0;
    double wakeups = 0;
    double preempted = 0;
    double rss_mib = 0;
    double log_bytes_per_hour = 0;
};

struct Program {
    QString name;
    QString path;
    bool keeps_log;
    std::vector<Figures> runs[3]; // per platform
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

// A "Name: value" line of a /proc status file, as a number.
double status_value(const QString& path, const QByteArray& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toDouble();
    return 0;
}

// The context switches of all the process's threads so far, voluntary
// (`voluntary`) or not.
double context_switches(qint64 pid, bool voluntary) {
    double total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString status = tasks + QLatin1Char('/') + task + QStringLiteral("/status");
        total += status_value(status,
                              voluntary ? "voluntary_ctxt_switches" : "nonvoluntary_ctxt_switches");
    }
    return total;
}

struct Platform {
    QString name;
    QString qpa;
    bool x11;
    bool covered;
};

// One run of one program on one platform: started, sampled after settling
// and after the span, ended.
class Run {
public:
    Run(const Program& program, const Platform& platform) : program_(program) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program's support log goes to a folder of this run.
        env.insert(QStringLiteral("XDG_STATE_HOME"), state_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform.qpa);
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("*.debug=false;qt.qpa.*=false"));
        if (platform.x11) {
            xvfb_ = std::make_unique<PrivateXvfb>();
            if (!xvfb_->start()) {
                std::fprintf(stderr, "bench_idle: Xvfb did not start\n");
                return;
            }
            env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb_->display()));
        }
        process_.setProcessEnvironment(env);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(program.path, {});
        if (!process_.waitForStarted(10000))
            std::fprintf(stderr, "bench_idle: %s did not start\n", qPrintable(program.path));
        if (platform.covered) {
            // Shown two seconds later, above the program's window.
            cover_.setProcessEnvironment(env);
            cover_.setStandardOutputFile(QProcess::nullDevice());
            cover_.setStandardErrorFile(QProcess::nullDevice());
            cover_.start(QCoreApplication::applicationDirPath() +
                             QStringLiteral("/bench_idle_bare_window"),
                         {QStringLiteral("--cover")});
        }
    }

    ~Run() {
        for (QProcess* process : {&process_, &cover_}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    void begin() { first_ = sample(); }

    std::optional<Figures> end() {
        const std::optional<Sample> last = sample();
        if (!first_ || !last || process_.state() != QProcess::Running) {
            std::fprintf(stderr, "bench_idle: %s ended early\n", qPrintable(program_.name));
            return std::nullopt;
        }
        const double span = last->wall - first_->wall;
        Figures figures;
        figures.cpu_pct = 100.0 * (last->cpu - first_->cpu) / span;
        figures.wakeups = (last->switches - first_->switches) / span;
        figures.preempted = (last->preemptions - first_->preemptions) / span;
        figures.rss_mib = status_value(status_path(), "VmHWM") / 1024.0;
        figures.log_bytes_per_hour = (last->log_bytes - first_->log_bytes) / span * 3600.0;
        return figures;
    }

private:
    struct Sample {
        double wall, cpu, switches, preemptions, log_bytes;
    };

    QString status_path() const { return QStringLiteral("/proc/%1/status").arg(pid()); }
    qint64 pid() const { return process_.processId(); }

    std::optional<Sample> sample() {
        if (process_.state() != QProcess::Running)
            return std::nullopt;
        const std::optional<double> cpu = process_cpu_s(pid());
        if (!cpu)
            return std::nullopt;
        const QFileInfo log(state_.filePath(QStringLiteral("zorvex-connect/zorvex-connect.log")));
        return Sample{monotonic_s(), *cpu, context_switches(pid(), true),
                      context_switches(pid(), false), log.exists() ? double(log.size()) : 0.0};
    }

    const Program& program_;
    QTemporaryDir state_;
    std::unique_ptr<PrivateXvfb> xvfb_;
    QProcess process_;
    QProcess cover_;
    std::optional<Sample> first_;
};

struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread spread(std::vector<double> v) {
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0, v.front(), v.back()};
}

std::vector<double> column(const std::vector<Figures>& runs, double Figures::*field) {
    std::vector<double> values;
    for (const Figures& f : runs)
        values.push_back(f.*field);
    return values;
}

void print_case(const char* title, const std::vector<Program>& programs,
                const std::vector<Platform>& platforms, int rounds, double settle, double seconds) {
    std::printf("%s: %d rounds, all programs at once, %.0f s after %.0f s of settling; "
                "medians (lowest .. highest)\n",
                title, rounds, seconds, settle);
    struct Column {
        const char* name;
        double Figures::*field;
        const char* format;
    };
    const Column columns[] = {{"CPU % of a core", &Figures::cpu_pct, "%.3f"},
                              {"wake-ups/s", &Figures::wakeups, "%.1f"},
                              {"preempted/s", &Figures::preempted, "%.1f"},
                              {"peak RSS MiB", &Figures::rss_mib, "%.1f"},
                              {"log bytes/h", &Figures::log_bytes_per_hour, "%.0f"}};
    const Program& bare = programs[0];
    const Program* before = programs.size() > 2 ? &programs[2] : nullptr;
    for (std::size_t p = 0; p < platforms.size(); ++p) {
        std::printf("  %s\n", qPrintable(platforms[p].name));
        for (const Program& program : programs) {
            std::printf("    %-22s", qPrintable(program.name));
            for (const Column& c : columns) {
                if (c.field == &Figures::log_bytes_per_hour && !program.keeps_log) {
                    std::printf("  %-32s", "");
                    continue;
                }
                const Spread s = spread(column(program.runs[p], c.field));
                char text[96];
                char median[24], low[24], high[24];
                std::snprintf(median, sizeof median, c.format, s.median);
                std::snprintf(low, sizeof low, c.format, s.low);
                std::snprintf(high, sizeof high, c.format, s.high);
                std::snprintf(text, sizeof text, "%s %s (%s .. %s)", c.name, median, low, high);
                std::printf("  %-32s", text);
            }
            std::printf("\n");
        }
        const auto ratio = [&](const Program& a, const Program& b, double Figures::*field) {
            const double base = spread(column(b.runs[p], field)).median;
            return base > 0 ? spread(column(a.runs[p], field)).median / base : 0.0;
        };
        for (std::size_t i = 1; i < programs.size(); ++i)
            std::printf("    %s / bare window: peak RSS %.2fx, wake-ups %.2fx\n",
                        qPrintable(programs[i].name), ratio(programs[i], bare, &Figures::rss_mib),
                        ratio(programs[i], bare, &Figures::wakeups));
        if (before)
            std::printf("    configurator / %s: CPU %.2fx, wake-ups %.2fx, peak RSS %.2fx\n",
                        qPrintable(before->name), ratio(programs[1], *before, &Figures::cpu_pct),
                        ratio(programs[1], *before, &Figures::wakeups),
                        ratio(programs[1], *before, &Figures::rss_mib));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    double seconds = 6;
    double settle = 4;
    int rounds = 5;
    QStringList compare;
    QString only;
    QStringList args = app.arguments();
    const bool udev = args.removeAll(QStringLiteral("--udev")) > 0;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--settle"))
            settle = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--compare") && args[i + 1].contains(QLatin1Char('=')))
            compare.append(args[i + 1]);
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
    }
    if (seconds <= 0 || settle < 0 || rounds <= 0 || (args.size() % 2) == 0) {
        std::fprintf(stderr, "usage: bench_idle [--seconds S] [--settle S] [--rounds N] "
                             "[--compare NAME=PATH]... [--udev]\n");
        return 2;
    }

    const QString here = QCoreApplication::applicationDirPath();
    std::vector<Program> programs = {
        {QStringLiteral("bare window"),
         here + QStringLiteral("/bench_idle_bare_window"),
         false,
         {}},
        {QStringLiteral("configurator"), QString::fromUtf8(ZORVEX_CONNECT_PATH), true, {}},
    };
    for (const QString& other : compare) {
        const qsizetype at = other.indexOf(QLatin1Char('='));
        programs.push_back({other.left(at), other.mid(at + 1), true, {}});
    }

    std::vector<Platform> platforms = {
        {QStringLiteral("offscreen"), QStringLiteral("offscreen"), false, false}};
    if (PrivateXvfb probe; probe.start()) {
        platforms.push_back({QStringLiteral("Xvfb"), QStringLiteral("xcb"), true, false});
        platforms.push_back(
            {QStringLiteral("Xvfb, window covered"), QStringLiteral("xcb"), true, true});
    } else
        std::fprintf(stderr, "bench_idle: no Xvfb, offscreen only\n");

    // All runs of a round at once, or (sharing one port) one after another.
    const auto measure_all = [&](double settle_s, bool at_once) {
        for (int round = 0; round < rounds; ++round) {
            std::vector<std::pair<std::size_t, Program*>> order;
            for (std::size_t p = 0; p < platforms.size(); ++p)
                for (Program& program : programs)
                    order.emplace_back(p, &program);
            for (std::size_t first = 0; first < order.size();) {
                const std::size_t last = at_once ? order.size() : first + 1;
                std::vector<std::unique_ptr<Run>> runs;
                for (std::size_t k = first; k < last; ++k)
                    runs.push_back(
                        std::make_unique<Run>(*order[k].second, platforms[order[k].first]));
                QThread::msleep(static_cast<unsigned long>(settle_s * 1000));
                for (auto& run : runs)
                    run->begin();
                QThread::msleep(static_cast<unsigned long>(seconds * 1000));
                for (std::size_t k = first; k < last; ++k)
                    if (const std::optional<Figures> figures = runs[k - first]->end())
                        order[k].second->runs[order[k].first].push_back(*figures);
                first = last;
            }
        }
    };

    if (only == QLatin1String("udev-gauge")) {
        // Inside the tool's namespace: past the opening and the release check.
        const double past_release_check = std::max(settle, 12.5);
        measure_all(past_release_check, false);
        print_case("silent gauge linked, simulated USB port (udev mode)", programs, platforms,
                   rounds, past_release_check, seconds);
        return 0;
    }
    measure_all(settle, true);
    print_case("no gauge, system port list", programs, platforms, rounds, settle, seconds);
    if (!udev)
        return 0;

    if (const QString why = simulated_usb_port_missing(); !why.isEmpty()) {
        std::printf("(%s: skipped)\n", qPrintable(why));
        return 0;
    }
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
                              QStringLiteral("--settle"),
                              QString::number(settle),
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
