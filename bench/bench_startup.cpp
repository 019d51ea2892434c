// Start-up time of the configurator up to its first painted window, against
// an empty QMainWindow program built the same way. Both probes run headless
// (offscreen platform), alternately, each a given number of times after one
// warm-up run; the figures are medians of the time from spawning the process
// to the end of its first frame, and of the part of it spent after main()
// began (the rest is loading and linking the program and its libraries).
//
//   bench_startup [RUNS]      (default 10)
#include "first_show.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Sample {
    double spawn_to_show_ms;
    double main_to_show_ms;
};

std::optional<Sample> run_once(const QString& program) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;qt.qpa.*=false"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    const long long started = first_show::monotonic_ns();
    process.start(program, {});
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        std::fprintf(stderr, "bench_startup: %s did not finish\n", qPrintable(program));
        return std::nullopt;
    }
    // The probe's own line is the last; the program may print others first.
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3 && parts[0] == "shown") {
            const long long shown = parts[1].toLongLong();
            const long long since_main = parts[2].toLongLong();
            return Sample{(shown - started) / 1e6, since_main / 1e6};
        }
    }
    std::fprintf(stderr, "bench_startup: %s reported no first frame (exit %d)\n",
                 qPrintable(program), process.exitCode());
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
    std::vector<double> spawn;
    std::vector<double> main;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int runs = 10;
    if (argc > 1) {
        bool ok = false;
        runs = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        if (!ok || runs < 1) {
            std::fprintf(stderr, "usage: bench_startup [RUNS]\n");
            return 2;
        }
    }
    const QDir dir(QCoreApplication::applicationDirPath());
    Series bare{QStringLiteral("bare QMainWindow"), dir.filePath(QStringLiteral("bench_bare_window")), {}, {}};
    Series zorvex{QStringLiteral("Zorvex Connect"), dir.filePath(QStringLiteral("bench_zorvex_window")), {}, {}};
    for (const Series* s : {&bare, &zorvex}) {
        if (!QFileInfo(s->program).isExecutable()) {
            std::fprintf(stderr, "bench_startup: %s is missing (build the bench targets)\n",
                         qPrintable(s->program));
            return 1;
        }
    }

    // One warm-up run each fills the page cache with both programs' files.
    if (!run_once(bare.program) || !run_once(zorvex.program))
        return 1;
    for (int i = 0; i < runs; ++i) {
        // Alternate which goes first, so neither always follows the other.
        Series* order[2] = {&bare, &zorvex};
        if (i % 2)
            std::swap(order[0], order[1]);
        for (Series* s : order) {
            const std::optional<Sample> sample = run_once(s->program);
            if (!sample)
                return 1;
            s->spawn.push_back(sample->spawn_to_show_ms);
            s->main.push_back(sample->main_to_show_ms);
        }
    }

    std::printf("Start-up to the first painted window, offscreen, %d runs each (medians)\n", runs);
    std::printf("  %-18s %14s %14s %10s\n", "program", "spawn->shown", "main->shown", "best");
    for (const Series* s : {&bare, &zorvex})
        std::printf("  %-18s %11.1f ms %11.1f ms %7.1f ms\n", qPrintable(s->name), median(s->spawn),
                    median(s->main), *std::min_element(s->spawn.begin(), s->spawn.end()));
    std::printf("  ratio Zorvex Connect / bare: %.2f (spawn->shown), %.2f (main->shown)\n",
                median(zorvex.spawn) / median(bare.spawn), median(zorvex.main) / median(bare.main));
    return 0;
}
