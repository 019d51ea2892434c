// Start-up of the configurator up to its first painted window, against an
// empty QMainWindow program built the same way, on two platforms: offscreen
// and a real X display (a private Xvfb server started here). The programs
// run interleaved in one run of this benchmark, alternating which goes first,
// each a given number of times per platform after one warm-up run; each run
// of a program and the baseline's run beside it make a pair. Printed per
// platform: medians of the time from spawning the process to the end of its
// first frame (its first event loop), of the part of it spent after main()
// began (the rest is loading and linking the program and its libraries), and
// of the process's peak resident memory then; and per program the ratios to
// the baseline's run in the same pair, their median and spread (lowest ..
// highest, and the middle half). A second yardstick, the same window with one
// line of text (bench_text_window), shows what drawing any text at all adds:
// the fonts' configuration, the font engine, the first glyphs.
//
//   bench_startup [RUNS] [PROGRAM-PROBE...]
//
// RUNS defaults to 40. PROGRAM-PROBE defaults to bench_zorvex_window beside
// this program; other builds' probes can be given to compare builds in the
// same run (each against the same baseline).
#include "first_show.h"
#include "private_xvfb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Sample {
    double spawn_to_show_ms;
    double main_to_show_ms;
    double peak_rss_mib;
};

// The environment of this process with the given variables replaced.
std::vector<std::string> environment_with(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        const bool replaced =
            std::any_of(overrides.begin(), overrides.end(),
                        [&](const std::string& o) { return o.substr(0, o.find('=')) == name; });
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

// Runs a probe to its end; the child's own peak RSS comes from wait4.
std::optional<Sample> run_once(const QString& program,
                               const std::vector<std::string>& env_overrides) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string path = program.toStdString();
    std::vector<std::string> env = environment_with(env_overrides);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};

    const long long started = first_show::monotonic_ns();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        std::fprintf(stderr, "bench_startup: can't start %s: %s\n", path.c_str(),
                     std::strerror(spawned));
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    for (;;) {
        pollfd fd{out[0], POLLIN, 0};
        if (poll(&fd, 1, 30000) <= 0) {
            kill(pid, SIGKILL);
            std::fprintf(stderr, "bench_startup: %s did not finish\n", path.c_str());
            break;
        }
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // The probe's own line; the program may print others first.
    const QList<QByteArray> lines = QByteArray::fromStdString(output).split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3 && parts[0] == "shown") {
            const long long shown = parts[1].toLongLong();
            const long long since_main = parts[2].toLongLong();
            return Sample{(shown - started) / 1e6, since_main / 1e6, usage.ru_maxrss / 1024.0};
        }
    }
    std::fprintf(stderr, "bench_startup: %s reported no first frame (status %d)\n", path.c_str(),
                 status);
    return std::nullopt;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

struct Series {
    QString name;
    QString program;
    std::vector<double> spawn, main, rss;
    // Against the baseline's run of the same round.
    std::vector<double> spawn_ratio, rss_ratio;
    void add(const Sample& s, const Sample& bare) {
        spawn.push_back(s.spawn_to_show_ms);
        main.push_back(s.main_to_show_ms);
        rss.push_back(s.peak_rss_mib);
        spawn_ratio.push_back(s.spawn_to_show_ms / bare.spawn_to_show_ms);
        rss_ratio.push_back(s.peak_rss_mib / bare.peak_rss_mib);
    }
};

struct Platform {
    QString name;
    std::vector<std::string> env;
    Series bare;
    std::vector<Series> programs;
};

// Lowest, the quartiles around the median, highest.
struct Spread {
    double low, q1, median, q3, high;
};

Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto at = [&v](double q) {
        const double pos = q * (v.size() - 1);
        const std::size_t i = static_cast<std::size_t>(pos);
        return i + 1 < v.size() ? v[i] + (pos - i) * (v[i + 1] - v[i]) : v[i];
    };
    return {v.front(), at(0.25), at(0.5), at(0.75), v.back()};
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int runs = 40;
    if (argc > 1) {
        bool ok = false;
        runs = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        if (!ok || runs < 1) {
            std::fprintf(stderr, "usage: bench_startup [RUNS] [PROGRAM-PROBE...]\n");
            return 2;
        }
    }
    const QDir dir(QCoreApplication::applicationDirPath());
    const QString bare_probe = dir.filePath(QStringLiteral("bench_bare_window"));
    const QString text_probe = dir.filePath(QStringLiteral("bench_text_window"));
    QStringList program_probes;
    for (int i = 2; i < argc; ++i)
        program_probes << QString::fromLocal8Bit(argv[i]);
    if (program_probes.isEmpty())
        program_probes << dir.filePath(QStringLiteral("bench_zorvex_window"));
    for (const QString& p : QStringList{bare_probe, text_probe} + program_probes) {
        if (!QFileInfo(p).isExecutable()) {
            std::fprintf(stderr, "bench_startup: %s is missing (build the bench targets)\n",
                         qPrintable(p));
            return 1;
        }
    }

    const std::string quiet = "QT_LOGGING_RULES=*.debug=false;qt.qpa.*=false";
    std::vector<Platform> platforms;
    platforms.push_back(
        {QStringLiteral("offscreen"), {"QT_QPA_PLATFORM=offscreen", quiet}, {}, {}});
    PrivateXvfb xvfb;
    if (xvfb.start())
        platforms.push_back({QStringLiteral("Xvfb"),
                             {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + xvfb.display(), quiet},
                             {},
                             {}});
    else
        std::fprintf(stderr, "bench_startup: no Xvfb, offscreen only\n");
    for (Platform& p : platforms) {
        p.bare = {QStringLiteral("bare QMainWindow"), bare_probe, {}, {}, {}, {}, {}};
        p.programs.push_back({QStringLiteral("window with text"), text_probe, {}, {}, {}, {}, {}});
        for (const QString& probe : program_probes)
            p.programs.push_back(
                {program_probes.size() == 1 ? QStringLiteral("Zorvex Connect") : probe,
                 probe,
                 {},
                 {},
                 {},
                 {},
                 {}});
        // One warm-up run each fills the page cache with the programs' files.
        if (!run_once(p.bare.program, p.env))
            return 1;
        for (const Series& s : p.programs)
            if (!run_once(s.program, p.env))
                return 1;
    }
    for (int i = 0; i < runs; ++i) {
        for (Platform& p : platforms) {
            // Rotate which goes first, so none always follows another.
            std::vector<Series*> order{&p.bare};
            for (Series& s : p.programs)
                order.push_back(&s);
            std::rotate(order.begin(), order.begin() + i % order.size(), order.end());
            std::vector<std::pair<Series*, Sample>> round;
            for (Series* s : order) {
                const std::optional<Sample> sample = run_once(s->program, p.env);
                if (!sample)
                    return 1;
                round.emplace_back(s, *sample);
            }
            const Sample bare = std::find_if(round.begin(), round.end(), [&](const auto& r) {
                                    return r.first == &p.bare;
                                })->second;
            for (auto& [series, sample] : round)
                series->add(sample, bare);
        }
    }

    std::printf("Start-up to the first painted window (the first event loop), %d rounds per "
                "platform, interleaved: medians; ratios to the bare window of the same round\n",
                runs);
    for (const Platform& p : platforms) {
        std::printf("%s\n", qPrintable(p.name));
        std::printf("  %-18s %14s %14s %10s %14s\n", "program", "spawn->shown", "main->shown",
                    "best", "peak RSS");
        std::vector<const Series*> all{&p.bare};
        for (const Series& s : p.programs)
            all.push_back(&s);
        for (const Series* s : all)
            std::printf("  %-18s %11.1f ms %11.1f ms %7.1f ms %10.1f MiB\n", qPrintable(s->name),
                        median(s->spawn), median(s->main),
                        *std::min_element(s->spawn.begin(), s->spawn.end()), median(s->rss));
        for (const Series& s : p.programs) {
            const Spread time = spread(s.spawn_ratio);
            const Spread rss = spread(s.rss_ratio);
            std::printf("  %s / bare, %zu pairs: spawn->shown %.2fx (middle half %.2f .. %.2f, "
                        "%.2f .. %.2f), peak RSS %.2fx (%.2f .. %.2f)\n",
                        qPrintable(s.name), s.spawn_ratio.size(), time.median, time.q1, time.q3,
                        time.low, time.high, rss.median, rss.low, rss.high);
        }
    }
    return 0;
}
