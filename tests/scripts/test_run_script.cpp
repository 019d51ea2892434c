// scripts/run as a newcomer starts it, on a private Xvfb display (or on none,
// under its own Xvfb): without a gauge it starts the demonstration, says so
// in one line with how to start the program itself, and the demonstration
// connects to its simulated gauge; with the gauge on the simulated USB port it
// starts Zorvex Connect, which opens it; --demo and --device choose
// explicitly. As root every row runs inside a simulated USB port's namespace,
// unplugged for the rows without a gauge; otherwise the rows without a gauge
// run on this machine, unless a gauge is plugged in here.
#include "simulator/gauge_simulator.h"
#include "support/child_process.h"
#include "support/simulated_usb_port.h"
#include "support/virtual_display.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

namespace {

const QString SOURCE_DIR = QStringLiteral(ZORVEX_SOURCE_DIR);
const QString BUILD_DIR = QStringLiteral(ZORVEX_BUILD_DIR);
constexpr int TIMEOUT_MS = 60000;

enum class Started { demonstration, configurator };

const QString DEMO_LINE =
    QStringLiteral("run: no K7Q4X plugged in: starting the demonstration, with a simulated gauge "
                   "(scripts/run --device starts Zorvex Connect itself).\n");
const QString GAUGE_LINE =
    QStringLiteral("run: K7Q4X found on /dev/ttyACM0: starting Zorvex Connect.\n");

// scripts/run in a session of its own (so that its whole process group can
// be ended), its console collected as it runs.
class ScriptRun {
public:
    ScriptRun(const QStringList& prefix, const QStringList& arguments, const QString& display)
        : run_(prefix +
                   QStringList{QStringLiteral("setsid"), QStringLiteral("bash"),
                               SOURCE_DIR + QStringLiteral("/scripts/run")} +
                   arguments,
               script_environment(display)) {}
    // The program ends first, as a desktop ends it; xvfb-run, when it runs
    // the program, then stops its Xvfb and removes its files itself.
    ~ScriptRun() {
        if (!run_.running())
            return;
        const auto group = static_cast<pid_t>(run_.pid());
        bool others = false;
        for (const pid_t member : group_members(group))
            if (member != group)
                others = ::kill(member, SIGTERM) == 0 || others;
        if (!others || !run_.finished(5000)) {
            ::kill(group, SIGTERM);
            if (!run_.finished(10000))
                ::kill(-group, SIGKILL);
        }
    }
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    // Waits until the console holds `text`: the time since the start, or -1.
    qint64 wait_for(const QString& text) { return run_.wait_for(text, TIMEOUT_MS); }
    const QString& console() const { return run_.console(); }

private:
    static QProcessEnvironment script_environment(const QString& display) {
        QProcessEnvironment env = program_environment(QDir::tempPath(), display);
        env.insert(QStringLiteral("BUILD_DIR"), BUILD_DIR);
        return env;
    }

    // The processes of the process group `group`.
    static std::vector<pid_t> group_members(pid_t group) {
        std::vector<pid_t> members;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = entry.toInt(&number);
            if (!number)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (comm) state ppid pgrp ...: the fields after the name's ")".
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 2 && fields.at(2).toInt() == group)
                members.push_back(pid);
        }
        return members;
    }

    ChildRun run_;
};

} // namespace

class TestRunScript : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualDisplay> display_;

private slots:
    void initTestCase() {
        if (const QString why = VirtualDisplay::missing(); !why.isEmpty())
            QSKIP(qPrintable(why));
        display_ = std::make_unique<VirtualDisplay>();
        QVERIFY2(!display_->name().isEmpty(), "Xvfb did not start");
    }
    void cleanupTestCase() { display_.reset(); }

    void starts_the_program_for_the_machine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("gauge");   // a gauge on the simulated USB port
        QTest::addColumn<bool>("display"); // else no display: under Xvfb
        QTest::addColumn<Started>("started");
        QTest::addColumn<QString>("line"); // the script's own line
        QTest::newRow("no gauge") << QStringList{} << false << true << Started::demonstration
                                  << DEMO_LINE;
        QTest::newRow("no gauge, no display")
            << QStringList{} << false << false << Started::demonstration << DEMO_LINE;
        QTest::newRow("gauge") << QStringList{} << true << true << Started::configurator
                               << GAUGE_LINE;
        QTest::newRow("--demo with a gauge") << QStringList{QStringLiteral("--demo")} << true
                                             << true << Started::demonstration << QString();
        QTest::newRow("--device without a gauge")
            << QStringList{QStringLiteral("--device")} << false << true << Started::configurator
            << QString();
    }
    void starts_the_program_for_the_machine() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, gauge);
        QFETCH(bool, display);
        QFETCH(Started, started);
        QFETCH(QString, line);

        // A machine with or without the gauge plugged in.
        std::unique_ptr<SimulatedUsbPort> usb;
        std::unique_ptr<GaugeSimulator> simulator;
        QStringList prefix;
        if (simulated_usb_port_missing().isEmpty()) {
            usb = std::make_unique<SimulatedUsbPort>();
            QVERIFY2(usb->ready(), "the simulated USB port did not come up");
            if (gauge)
                simulator =
                    std::make_unique<GaugeSimulator>(GaugeSimulator::AttachTo{usb->gauge_end()});
            else
                QVERIFY(usb->tool({QStringLiteral("unplug")}));
            prefix = usb->enter();
        } else if (gauge) {
            QSKIP(qPrintable(simulated_usb_port_missing()));
        } else {
            QProcess find;
            find.start(BUILD_DIR + QStringLiteral("/tools/zorvex-find-gauge"), QStringList{});
            QVERIFY(find.waitForFinished(TIMEOUT_MS));
            if (find.exitCode() == 0)
                QSKIP("a K7Q4X is plugged in here");
        }

        ScriptRun run(prefix, arguments, display ? display_->name() : QString());
        const QString demonstration = QStringLiteral("^Zorvex Connect \\(demonstração\\)");
        const QString configurator = QStringLiteral("^Zorvex Connect( \\*)?$");
        // When the script has built what it needs and starts the program.
        qint64 line_at = -1;
        if (!line.isEmpty()) {
            line_at = run.wait_for(line);
            QVERIFY2(line_at >= 0, qPrintable(run.console()));
        }
        if (!display)
            QVERIFY2(run.wait_for(QStringLiteral("under Xvfb")) >= 0, qPrintable(run.console()));
        if (started == Started::demonstration) {
            const qint64 connected = run.wait_for(QStringLiteral("Serial aberta com sucesso"));
            QVERIFY2(connected >= 0, qPrintable(run.console()));
            qInfo("the demonstration connected %lld ms after scripts/run started, %lld ms after "
                  "its line",
                  static_cast<long long>(connected),
                  static_cast<long long>(line_at >= 0 ? connected - line_at : -1));
            QVERIFY2(run.console().contains(QStringLiteral(" | K7Q4X Virtual COM Port "
                                                           "(demonstração)")),
                     qPrintable(run.console()));
        } else if (gauge) {
            QVERIFY2(
                run.wait_for(QStringLiteral("Encontrado em /dev/ttyACM0, abrindo serial...")) >= 0,
                qPrintable(run.console()));
            QVERIFY2(run.wait_for(QStringLiteral("Serial aberta com sucesso")) >= 0,
                     qPrintable(run.console()));
        } else {
            QVERIFY2(run.wait_for(QStringLiteral("Procurando Zorvex...")) >= 0,
                     qPrintable(run.console()));
        }
        if (display)
            QVERIFY2(display_->wait_window(started == Started::demonstration ? demonstration
                                                                             : configurator) != 0,
                     qPrintable(run.console()));
        // One line of the script's own, none for an explicit choice.
        QCOMPARE(run.console().count(QStringLiteral("run: no K7Q4X")) +
                     run.console().count(QStringLiteral("run: K7Q4X found")),
                 line.isEmpty() ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(TestRunScript)
#include "test_run_script.moc"
