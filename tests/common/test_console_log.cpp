// The support log: the console lines of a run of the program itself, each
// after a time stamp, in the user's state folder; the search for the gauge
// logged only when it finds something new; its rotation; and a state folder
// that can't take it, which changes nothing else.
#include "common/console.h"
#include "support/console_capture.h"
#include "support/unprivileged_run.h"
#include "support/window_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const QString DEMO = QStringLiteral(DEMO_EXECUTABLE);
const QRegularExpression STAMPED(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*)$)"));

QStringList lines_of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The texts of time-stamped lines; an unstamped line fails the test.
QStringList unstamped(const QStringList& lines) {
    QStringList texts;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = STAMPED.match(line);
        if (!match.hasMatch())
            return {QStringLiteral("not stamped: ") + line};
        texts << match.captured(1);
    }
    return texts;
}

// The state folder of the test, for the time it lives.
class StateHome {
public:
    explicit StateHome(const QString& path) : before_(qgetenv("XDG_STATE_HOME")) {
        qputenv("XDG_STATE_HOME", path.toLocal8Bit());
    }
    ~StateHome() {
        close_console_log();
        qputenv("XDG_STATE_HOME", before_);
    }
    StateHome(const StateHome&) = delete;
    StateHome& operator=(const StateHome&) = delete;

private:
    QByteArray before_;
};

} // namespace

class TestConsoleLog : public QObject {
    Q_OBJECT

private slots:
    void log_path_follows_the_state_folder_data();
    void log_path_follows_the_state_folder();
    void lines_of_a_run_go_to_the_log();
    void search_is_logged_when_it_changes();
    void log_rotates_at_its_limit();
    void unwritable_state_folder_changes_nothing_else_data();
    void unwritable_state_folder_changes_nothing_else();
};

void TestConsoleLog::log_path_follows_the_state_folder_data() {
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath();
    QTest::newRow("XDG_STATE_HOME")
        << QByteArray("/srv/state") << "/srv/state/zorvex-connect/zorvex-connect.log";
    QTest::newRow("unset") << QByteArray()
                           << home + "/.local/state/zorvex-connect/zorvex-connect.log";
    // A relative path is not a state folder.
    QTest::newRow("relative") << QByteArray("state")
                              << home + "/.local/state/zorvex-connect/zorvex-connect.log";
}

void TestConsoleLog::log_path_follows_the_state_folder() {
    QFETCH(QByteArray, state);
    QFETCH(QString, expected);
    const StateHome home(QString::fromLocal8Bit(state));
    if (state.isEmpty())
        qunsetenv("XDG_STATE_HOME");
    QCOMPARE(console_log_path(), expected);
}

void TestConsoleLog::lines_of_a_run_go_to_the_log() {
    // The demonstration program finds, opens and reads its simulated gauge;
    // its console is read until the gauge's answer has come.
    QTemporaryDir state;
    QVERIFY(state.isValid());
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.start(DEMO, {});
    QVERIFY(demo.waitForStarted(30000));
    QByteArray out;
    QDeadlineTimer deadline(60000);
    while (!out.contains("\nRX: ") && !deadline.hasExpired() && demo.state() == QProcess::Running) {
        demo.waitForReadyRead(200);
        out += demo.readAllStandardOutput();
    }
    // Ended as a desktop ends it, so that its port's lock file goes.
    demo.terminate();
    if (!demo.waitForFinished(30000))
        demo.kill();
    out += demo.readAllStandardOutput();
    QVERIFY2(out.contains("\nRX: "), out.constData());

    QStringList console = QString::fromUtf8(out).split(QLatin1Char('\n'));
    console.removeAll(QString());
    const QString path = state.filePath(QStringLiteral("zorvex-connect/zorvex-connect.log"));
    const QStringList logged = unstamped(lines_of(path));
    QVERIFY(!logged.isEmpty());
    QVERIFY2(QRegularExpression(
                 QStringLiteral(R"(^=== zorvex-connect-demo \d+\.\d+\.\d+, processo \d+ ===$)"))
                 .match(logged.first())
                 .hasMatch(),
             qPrintable(logged.first()));
    // Every console line, in order and as the console shows it, without a
    // time stamp; killed at any point, the log may lack only the last one.
    const QStringList run = logged.mid(1);
    QVERIFY2(run.size() == console.size() || run.size() == console.size() - 1,
             qPrintable(run.join('\n') + QStringLiteral("\n---\n") + console.join('\n')));
    QCOMPARE(run, console.mid(0, run.size()));
    QVERIFY(run.contains(QStringLiteral("Serial aberta com sucesso")));
    for (const QString& line : console)
        QVERIFY2(!STAMPED.match(line).hasMatch(), qPrintable(line));
}

void TestConsoleLog::search_is_logged_when_it_changes() {
    // The window's search, once a second without a gauge: each round lists
    // the ports and says it is still searching. The console shows every
    // round; the log a round whose lines differ from the round before.
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const StateHome home(state.path());
    std::vector<PortInfo> ports = {
        {QStringLiteral("/dev/ttyS0"), std::nullopt, std::nullopt, QStringLiteral("16550A")},
        {QStringLiteral("/dev/ttyUSB0"), 0x1a86, 0x7523, QStringLiteral("USB Serial")}};
    MainWindow window([&ports] { return ports; });
    window.session().timer->stop();
    open_console_log(QStringLiteral("test"));
    ConsoleCapture console;
    const auto rounds = [&](int count) {
        for (int i = 0; i < count; ++i) {
            window.session().usb_task();
            // The round ends once the event loop runs again.
            QCoreApplication::processEvents();
        }
    };
    const auto logged = [&] { return unstamped(lines_of(console_log_path())).mid(1); };

    rounds(5);
    const QStringList one_round = console.lines().mid(0, console.lines().size() / 5);
    QCOMPARE(one_round.last(), QStringLiteral("Procurando Zorvex..."));
    QCOMPARE(one_round.size(), 4); // two ports, the one without ids ignored, the line
    QCOMPARE(console.lines(), one_round + one_round + one_round + one_round + one_round);
    QCOMPARE(logged(), one_round);

    // A new port last in the list: the round is logged whole, once.
    ports.push_back({QStringLiteral("/dev/ttyACM3"), 0x2341, 0x0043, QStringLiteral("Arduino")});
    console.clear();
    rounds(3);
    const QStringList longer = console.lines().mid(0, console.lines().size() / 3);
    QCOMPARE(longer.size(), 5);
    QCOMPARE(logged(), one_round + longer);

    // The port gone again: the shorter round, though all its lines were in
    // the one before.
    ports.pop_back();
    rounds(4);
    QCOMPARE(logged(), one_round + longer + one_round);

    // Lines outside a round are always logged, repeated or not.
    console_line(QStringLiteral("Dispositivo não conectado"));
    console_line(QStringLiteral("Dispositivo não conectado"));
    rounds(2);
    const QStringList twice(2, QStringLiteral("Dispositivo não conectado"));
    QCOMPARE(logged(), one_round + longer + one_round + twice);
}

void TestConsoleLog::log_rotates_at_its_limit() {
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const StateHome home(state.path());
    constexpr qint64 limit = 4096;
    open_console_log(QStringLiteral("test"), limit);
    for (int i = 0; i < 500; ++i)
        console_line(QStringLiteral("linha %1").arg(i, 3, 10, QLatin1Char('0')));
    close_console_log();

    const QString path = console_log_path();
    const QStringList newest = unstamped(lines_of(path));
    const QStringList older = unstamped(lines_of(path + QStringLiteral(".1")));
    const QStringList oldest = unstamped(lines_of(path + QStringLiteral(".2")));
    const qint64 longest = 40; // one stamped line
    QVERIFY(QFileInfo(path).size() <= limit + longest);
    QVERIFY(QFileInfo(path + QStringLiteral(".1")).size() <= limit + longest);
    QVERIFY(QFileInfo(path + QStringLiteral(".2")).size() <= limit + longest);
    QVERIFY(QFileInfo(path + QStringLiteral(".2")).size() > limit / 2);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".3")));
    // The three files hold the last lines written, without a gap.
    const QStringList kept = oldest + older + newest;
    QVERIFY(kept.size() > 100);
    QCOMPARE(kept.last(), QStringLiteral("linha 499"));
    for (qsizetype i = 1; i < kept.size(); ++i)
        QCOMPARE(kept[i].mid(6).toInt(), kept[i - 1].mid(6).toInt() + 1);
}

void TestConsoleLog::unwritable_state_folder_changes_nothing_else_data() {
    QTest::addColumn<bool>("read_only");
    // A file where the folder would be: no folder can be made there.
    QTest::newRow("state folder is a file") << false;
    // Root writes into any folder: this row runs as the user nobody.
    QTest::newRow("read-only state folder") << true;
}

void TestConsoleLog::unwritable_state_folder_changes_nothing_else() {
    QFETCH(bool, read_only);
    if (read_only && ::geteuid() == 0) {
        RERUN_AS_NOBODY();
        return;
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString state = dir.filePath(QStringLiteral("state"));
    if (read_only) {
        QVERIFY(QDir().mkpath(state));
        QVERIFY(QFile::setPermissions(state, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        QFile file(state);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const StateHome home(state);
    open_console_log(QStringLiteral("test"));

    // A whole connection runs as without a log: the gauge is found, opened
    // and read, every console line is written, nothing fails.
    ConsoleCapture console;
    LinkedWindow linked;
    QVERIFY(linked.link());
    QVERIFY(console.contains(QStringLiteral("Serial aberta com sucesso")));
    QVERIFY(!console.starting_with(QStringLiteral("RX: ")).isEmpty());
    QVERIFY(console.starting_with(QStringLiteral("Erro")).isEmpty());
    QCOMPARE(linked.ui.label_DeviceConnected->text(), QStringLiteral("Conectado"));
    if (read_only)
        QVERIFY(QDir(state).isEmpty());
    else
        QVERIFY(QFileInfo(state).isFile());
    QVERIFY(!QFileInfo::exists(console_log_path()));
}

QTEST_MAIN(TestConsoleLog)
#include "test_console_log.moc"
