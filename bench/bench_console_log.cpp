// The support log's cost per console line: console_line without the log,
// with the log kept open (as the program runs it), and, for comparison, with
// the file opened and closed for every line. Standard output goes to
// /dev/null; the log to a folder of this run, never the user's state folder.
// Prints the median nanoseconds per line of each and the ratios; not a test.
//
//   bench_console_log [LINES] [ROUNDS]
#include "common/console.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A line as long as a typical "Debug: " port line.
const QString LINE = QStringLiteral("Debug: /dev/ttyACM0 | VID=0x483 | PID=0x5740 | K7Q4X "
                                    "Virtual COM Port");

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

template <class F> double ns_per_line(int lines, F&& write_line) {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < lines; ++i)
        write_line();
    return double(clock.nsecsElapsed()) / lines;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QTemporaryDir state;
    if (!state.isValid() || !std::freopen("/dev/null", "w", stdout))
        return 1;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());

    std::vector<double> plain, kept_open, reopened;
    for (int round = 0; round < rounds; ++round) {
        close_console_log();
        plain.push_back(ns_per_line(lines, [] { console_line(LINE); }));

        open_console_log(QStringLiteral("bench"));
        kept_open.push_back(ns_per_line(lines, [] { console_line(LINE); }));
        close_console_log();

        const QString path = console_log_path();
        reopened.push_back(ns_per_line(lines, [&] {
            console_line(LINE);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                file.write("2026-12-21 14:03:07.125 " + LINE.toUtf8() + '\n');
        }));
    }
    const double base = median(plain), open = median(kept_open), each = median(reopened);
    std::fprintf(stderr,
                 "console only:            %8.0f ns/line\n"
                 "log kept open:           %8.0f ns/line (%.2fx)\n"
                 "log opened for each line:%8.0f ns/line (%.2fx)\n",
                 base, open, open / base, each, each / base);
    return 0;
}
