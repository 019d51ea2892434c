// Idle CPU of the installed Windows program under Wine, linked to a gauge
// that says nothing (the simulator, silent, on COM3): the link is open, the
// poll runs every 50 ms and the supervision every second, and nothing else
// happens. Prints the share of one core taken by the program's process and by
// the prefix's wineserver over the measured span, and the ratio to the goal
// of 2 % (a benchmark: it reports, it doesn't judge).
//   bench_wine_idle SETUP.exe [SECONDS [--no-gauge]]
// (--no-gauge: no gauge at all, the search running every second.)
// With ZORVEX_WINDOWS_BUILD naming the cross build, it then measures its
// idle_window_probe.exe the same way, a main window with one label, in the
// program's folder, and prints the program's share as a ratio to that bare
// window's: what Qt and Wine cost a window that does nothing.
#include "simulator/gauge_simulator.h"
#include "wine_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

// utime + stime of a process, in clock ticks; -1 when it is gone.
long long cpu_ticks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis: state is field 3,
    // utime 14 and stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// The wineserver of `prefix`: the process whose environment names it.
qint64 wineserver_of(const QString& prefix) {
    const QByteArray wanted = "WINEPREFIX=" + prefix.toLocal8Bit();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("wineserver"))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(wanted))
            return pid;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_wine_idle SETUP.exe [SECONDS]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    WineSession session;
    if (!session.error().isEmpty()) {
        std::fprintf(stderr, "bench_wine_idle: %s\n", qPrintable(session.error()));
        return 1;
    }
    if (!session.install(WineSession::windows_path(QString::fromLocal8Bit(argv[1])))) {
        std::fprintf(stderr, "bench_wine_idle: the installer put nothing down\n");
        return 1;
    }
    const bool with_gauge = !(argc > 3 && QByteArray(argv[3]) == "--no-gauge");
    GaugeSimulator gauge;
    gauge.set_silent(true);
    if (with_gauge && !session.plug_gauge(gauge.device())) {
        std::fprintf(stderr, "bench_wine_idle: the gauge could not be plugged in\n");
        return 1;
    }
    auto program =
        session.start({QStringLiteral("C:\\Program Files\\Zorvex Connect\\zorvex-connect.exe")});
    if (!program->wait_line(with_gauge ? QStringLiteral("Serial aberta com sucesso")
                                       : QStringLiteral("Procurando Zorvex"),
                            60000)) {
        std::fprintf(stderr, "bench_wine_idle: the program did not open COM3\n");
        return 1;
    }
    // Start-up and the first Read request out of the way.
    QThread::sleep(3);
    const qint64 pid = program->process_id();
    const qint64 server = wineserver_of(session.prefix());
    const long long program_start = cpu_ticks(pid);
    const long long server_start = server ? cpu_ticks(server) : 0;
    QElapsedTimer span;
    span.start();
    QThread::sleep(seconds);
    const long long program_end = cpu_ticks(pid);
    const long long server_end = server ? cpu_ticks(server) : 0;
    const double wall = span.elapsed() / 1000.0;
    if (program_start < 0 || program_end < 0) {
        std::fprintf(stderr, "bench_wine_idle: the program ended\n");
        return 1;
    }
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double program_share = 100.0 * (program_end - program_start) / ticks / wall;
    const double server_share = 100.0 * (server_end - server_start) / ticks / wall;
    std::printf("bench_wine_idle: %.0f s idle %s\n", wall,
                with_gauge ? "on a silent gauge (COM3 open)" : "without a gauge");
    std::printf("  zorvex-connect.exe  %.2f %% of a core\n", program_share);
    std::printf("  wineserver          %.2f %% of a core\n", server_share);
    std::printf("  together            %.2f %% of a core: %.2f of the 2 %% goal\n",
                program_share + server_share, (program_share + server_share) / 2.0);
    const QString build = qEnvironmentVariable("ZORVEX_WINDOWS_BUILD");
    if (build.isEmpty())
        return 0;
    program.reset();
    const QString folder = session.drive_c(QStringLiteral("Program Files/Zorvex Connect"));
    QFile::remove(folder + QStringLiteral("/idle_window_probe.exe"));
    if (!QFile::copy(build + QStringLiteral("/idle_window_probe.exe"),
                     folder + QStringLiteral("/idle_window_probe.exe"))) {
        std::fprintf(stderr, "bench_wine_idle: no idle_window_probe.exe in %s\n",
                     qPrintable(build));
        return 1;
    }
    auto bare =
        session.start({QStringLiteral("C:\\Program Files\\Zorvex Connect\\idle_window_probe.exe"),
                       QStringLiteral("label")});
    if (!bare->wait_line(QStringLiteral("pronto"), 60000)) {
        std::fprintf(stderr, "bench_wine_idle: the bare window did not come up\n");
        return 1;
    }
    QThread::sleep(3);
    const qint64 bare_server_pid = wineserver_of(session.prefix());
    const long long bare_start = cpu_ticks(bare->process_id());
    const long long bare_server_start = bare_server_pid ? cpu_ticks(bare_server_pid) : 0;
    span.restart();
    QThread::sleep(seconds);
    const long long bare_end = cpu_ticks(bare->process_id());
    const long long bare_server_end = bare_server_pid ? cpu_ticks(bare_server_pid) : 0;
    const double bare_wall = span.elapsed() / 1000.0;
    if (bare_start < 0 || bare_end < 0) {
        std::fprintf(stderr, "bench_wine_idle: the bare window ended\n");
        return 1;
    }
    const double bare_share = 100.0 * (bare_end - bare_start) / ticks / bare_wall;
    const double bare_server = 100.0 * (bare_server_end - bare_server_start) / ticks / bare_wall;
    std::printf("  a bare window       %.2f %% + wineserver %.2f %%: the program %.1f× that\n",
                bare_share, bare_server,
                (program_share + server_share) / std::max(0.01, bare_share + bare_server));
    return 0;
}
