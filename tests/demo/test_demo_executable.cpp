// The zorvex-connect-demo program itself, started as an unprivileged user
// (through setpriv when the tests run as root) on the offscreen platform: its
// command line (help and version also without any display), its window's
// class on an X display, and a run that finds, opens and reads the simulated
// gauge.
#include "support/test_files.h"
#include "support/unprivileged_run.h"
#include "support/virtual_display.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace {

// Runs the built program as a separate process and judges it from outside, by exit code, console
// text, window properties and memory map. start() prepares the environment and the command line.
// run() adds the wait for the end and suits arguments that make the program exit by itself, while
// the tests that need it running call start() and terminate it themselves. initTestCase() has to
// come first, because it sets the setpriv path that start() consults. The expected texts are
// Portuguese, as the program prints them.
const QString PROGRAM = QStringLiteral(DEMO_EXECUTABLE);

// Has no newline at its end, which makes command_line() compare it as a prefix and not as the
// whole output.
QString usage_start() {
    return QStringLiteral("Uso: zorvex-connect-demo [opções]");
}

// The exit code stays -1 when the program crashed, did not start or ran out of time. The command
// line table expects 0 or 2, so such a run can't pass for a good one.
struct Run {
    int exit_code = -1;
    QString out;
    QString err;
};

} // namespace

class TestDemoExecutable : public QObject {
    Q_OBJECT

    QString setpriv;

    // The program started as "nobody" (as the tests' own user when that is
    // not root already), on the offscreen platform, or on X11 `display`, or
    // with "none" without any display at all (as over SSH); in the locale
    // `lang` when one is given.
    void start(QProcess& process, const QStringList& arguments, const QString& lang = {},
               const QString& display = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!lang.isEmpty()) {
            // These three take precedence over LANG for messages, so an inherited one would defeat
            // `lang`.
            for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
                env.remove(QString::fromLatin1(name));
            env.insert(QStringLiteral("LANG"), lang);
        }
        // An empty `display` is the default and keeps the program off any real screen.
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            // An inherited platform choice or Wayland session could lead the program away from the
            // X display asked for, or give it a display when there should be none.
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            if (display == QStringLiteral("none"))
                env.remove(QStringLiteral("DISPLAY"));
            else
                env.insert(QStringLiteral("DISPLAY"), display);
        }
        // The inherited home may be root's, where nobody can't write; the temporary directory is
        // open to every user.
        env.insert(QStringLiteral("HOME"), QDir::tempPath());
        // The runtime directory belongs to the user who runs the tests, and Qt objects to one
        // owned by somebody else.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process.setProcessEnvironment(env);
        if (setpriv.isEmpty()) {
            process.start(PROGRAM, arguments);
        } else {
            // The list begins with the setpriv command, followed by the program and its arguments.
            // setpriv replaces itself with the program it starts, so the process id and
            // terminate() apply to the program itself.
            const QStringList command = as_nobody(setpriv) + QStringList{PROGRAM} + arguments;
            process.start(command.first(), command.mid(1));
        }
    }

    Run run(const QStringList& arguments, const QString& display = QString()) const {
        QProcess process;
        start(process, arguments, {}, display);
        Run result;
        // False both after 30 seconds and when the program could not be started. The result then
        // keeps -1 and empty texts.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        // After a crash exitCode() gives the signal's number on Unix. Taken as it is, an end by
        // SIGINT (2) would look like the exit code 2 for a wrong argument.
        result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo(PROGRAM).isExecutable(), qPrintable(PROGRAM));
        // Without root there is nobody to switch to: setpriv stays empty and start() launches the
        // program directly.
        if (::geteuid() != 0)
            return;
        setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        // A skip in initTestCase() skips all the test functions, not just this step.
        if (setpriv.isEmpty())
            QSKIP("running as root without setpriv: no unprivileged user to start the program as");
        // Tries the real command once, now that setpriv is set. Nobody may, for example, lack
        // access to the build directory, and then each test would fail for a reason that has
        // nothing to do with the program.
        const Run probe = run({QStringLiteral("--version")});
        if (probe.exit_code != 0)
            QSKIP(qPrintable(QStringLiteral("nobody can't start the program here: ") + probe.err));
    }

    void command_line_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("display"); // empty: offscreen; "none": no display at all
        const QString usage = usage_start();
        const QString version = QStringLiteral("zorvex-connect-demo 1.9.2\n");
        const QString none = QStringLiteral("none");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QString() << QString();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << QString() << QString();
        QTest::newRow("--version")
            << QStringList{"--version"} << 0 << version << QString() << QString();
        QTest::newRow("Qt's own arguments first")
            << QStringList{"-platform", "offscreen", "--version"} << 0 << version << QString()
            << QString();
        QTest::newRow("unknown option")
            << QStringList{"--demo"} << 2 << QString()
            << QStringLiteral("opção desconhecida: --demo") << QString();
        QTest::newRow("unknown short option")
            << QStringList{"-x"} << 2 << QString() << QStringLiteral("opção desconhecida: -x")
            << QString();
        // The first file name is accepted, so the message must name the second one.
        QTest::newRow("second file")
            << QStringList{"gauge.zvcf", "other.zvcf"} << 2 << QString()
            << QStringLiteral("argumento inesperado: other.zvcf") << QString();
        // Over SSH, say: no X11, no Wayland, no platform asked for.
        QTest::newRow("--help without a display")
            << QStringList{"--help"} << 0 << usage << QString() << none;
        QTest::newRow("-v without a display")
            << QStringList{"-v"} << 0 << version << QString() << none;
        // The xcb platform can't start without a display, so exit code 0 shows that the version is
        // printed before Qt opens its platform.
        QTest::newRow("--version after Qt's own options without a display")
            << QStringList{"-platform", "xcb", "-style", "fusion", "--version"} << 0 << version
            << QString() << none;
        QTest::newRow("Qt's platform, then an unknown option, without a display")
            << QStringList{"-platform", "offscreen", "--demo"} << 2 << QString()
            << QStringLiteral("opção desconhecida: --demo") << none;
    }
    void command_line() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit_code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, display);
        const Run result = run(arguments, display);
        if (exit_code != 0) {
            // QVERIFY2 is used in place of QCOMPARE so that a failure prints what the program
            // wrote to stderr.
            QVERIFY2(result.exit_code == exit_code, qPrintable(result.err));
            QVERIFY2(result.err.contains(err), qPrintable(result.err));
            QVERIFY2(result.err.contains(QStringLiteral("Uso: zorvex-connect-demo")),
                     qPrintable(result.err));
            // Complaint and usage both go to stderr; stdout has to stay empty.
            QCOMPARE(result.out, QString());
        } else {
            QCOMPARE(result.exit_code, exit_code);
            // A newline at the end marks a complete expected output, such as the version line.
            // Without it, as with the usage text, only the beginning is compared.
            if (out.endsWith(u'\n'))
                QCOMPARE(result.out, out);
            else
                QVERIFY2(result.out.startsWith(out), qPrintable(result.out));
            // The prefix would match even if the help stopped after its first line, so the help
            // rows also look for an entry of the option list.
            if (out == usage_start())
                QVERIFY(result.out.contains(QStringLiteral("  -v, --version  ")));
        }
    }

    // The window's class is the one the desktop entry names, so that a dock
    // groups the demonstration (an action of that entry) with it.
    void window_class_is_the_desktop_entrys() {
        // missing() returns the reason as text, or an empty string when the display and both tools
        // can be used.
        if (const QString why =
                VirtualDisplay::missing({QStringLiteral("xdotool"), QStringLiteral("xprop")});
            !why.isEmpty())
            QSKIP(qPrintable(why));
        QString entry_class;
        // "StartupWMClass=" is 15 characters long, so mid(15) leaves the value. An entry without
        // that key leaves entry_class empty and fails the check below.
        for (const QByteArray& line : read_all(QStringLiteral(DESKTOP_FILE)).split('\n'))
            if (line.startsWith("StartupWMClass="))
                entry_class = QString::fromUtf8(line.mid(15));
        QVERIFY(!entry_class.isEmpty());

        // Declared before the process, so the display is still there when the process object is
        // destroyed.
        const VirtualDisplay display;
        QVERIFY2(!display.name().isEmpty(), "Xvfb did not start");
        QProcess process;
        start(process, {}, {}, display.name());
        // Gives 0 when no such window turned up. The pattern stops before the first accented
        // letter of the title.
        const qulonglong window =
            display.wait_window(QStringLiteral("^Zorvex Connect \\(demonstra"));
        // The property has to be read while the program runs, as its window goes with it.
        const std::optional<QString> property =
            window == 0 ? std::nullopt
                        : display.run(QStringLiteral("xprop"),
                                      {QStringLiteral("-id"), QString::number(window),
                                       QStringLiteral("WM_CLASS")});
        // The program is stopped before the results are checked, because a failed check leaves the
        // function at once.
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QVERIFY2(window != 0, process.readAll().constData());
        QVERIFY(property);
        // WM_CLASS(STRING) = "instance", "class"
        static const QRegularExpression classes(QStringLiteral("= \"([^\"]*)\", \"([^\"]*)\""));
        // The first capture is the instance and the second the class; the desktop entry is
        // compared with the second.
        const QRegularExpressionMatch match = classes.match(*property);
        QVERIFY2(match.hasMatch(), qPrintable(*property));
        QCOMPARE(match.captured(2), entry_class);
        QCOMPARE(match.captured(1), QStringLiteral("zorvex-connect-demo"));
    }

    // The console of a run: the simulated gauge is listed first, found,
    // opened and read like a gauge on USB.
    void run_opens_and_reads_the_simulated_gauge() {
        QProcess process;
        start(process, {});
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
        QString console;
        // Searches all the text gathered so far, since the answer may arrive split over several
        // reads.
        const auto have_read = [&] {
            return console.contains(QStringLiteral("\"ChipSerial\":\"DEMO-K7Q4X-0001\""));
        };
        QDeadlineTimer deadline(20000);
        // The loop ends with the answer, after 20 seconds or when the program ends. Waiting in
        // slices of 200 ms lets it notice each of these soon.
        while (!have_read() && !deadline.hasExpired() && process.state() == QProcess::Running) {
            process.waitForReadyRead(200);
            console += QString::fromUtf8(process.readAllStandardOutput());
        }
        // Ended as a desktop ends it, so that its port's lock file goes.
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished();
        // Picks up what the program still wrote between the last read and its end.
        console += QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // Checked only now, with the program ended, so that a failure leaves nothing running and
        // can show both output streams.
        QVERIFY2(have_read(), qPrintable(console + err));

        const QStringList lines = console.split(u'\n');
        // The number of the pseudo-terminal changes from run to run, so the path is captured and
        // not fixed. The ids are printed without leading zeros: 0x0483 appears as 0x483.
        const QRegularExpression listed(QStringLiteral(
            R"(^Debug: (/dev/pts/\d+) \| VID=0x483 \| PID=0x5740 \| K7Q4X Virtual COM Port \(demonstração\)$)"));
        const QRegularExpressionMatch first = listed.match(lines.value(0));
        QVERIFY2(first.hasMatch(), qPrintable(console));
        const QString device = first.captured(1);
        // The captured path is used again here and in the next check, which ties the port listed
        // first to the one found and opened. contains() on a list compares whole lines.
        QVERIFY(lines.contains(QStringLiteral("Encontrado dispositivo: ") + device +
                               QStringLiteral(" | K7Q4X Virtual COM Port (demonstração)")));
        QVERIFY(lines.contains(QStringLiteral("Encontrado em ") + device +
                               QStringLiteral(", abrindo serial...")));
        QVERIFY(lines.contains(QStringLiteral("Serial aberta com sucesso")));
        QVERIFY2(!console.contains(QStringLiteral("Erro ao abrir serial")), qPrintable(console));
        // The page count is looked for in the Read answer's own line, so the same text elsewhere
        // in the console does not count.
        const auto rx = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("RX: {\"Type\":\"Read\""));
        });
        QVERIFY2(rx != lines.end(), qPrintable(console));
        QVERIFY(rx->contains(QStringLiteral("\"PageQtd\":3")));
    }

    // Qt's own texts are Portuguese whatever the locale: the running program
    // holds Qt's Brazilian Portuguese translation (mapped from its file).
    void qt_translation_loaded_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("C") << "C";
        QTest::newRow("pt_BR") << "pt_BR.UTF-8";
    }
    void qt_translation_loaded() {
        QFETCH(QString, lang);
        QProcess process;
        start(process, {}, lang);
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
        // The first console line comes from the window, built after the translation.
        QDeadlineTimer deadline(20000);
        // Only waits for output and leaves it unread; its arrival is the sign that the translation
        // has been loaded.
        while (process.bytesAvailable() == 0 && !deadline.hasExpired() &&
               process.state() == QProcess::Running)
            process.waitForReadyRead(200);
        // The map exists only while the process lives, so it is read before terminate().
        QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
        const bool readable = maps.open(QIODevice::ReadOnly);
        const QByteArray mapped = readable ? maps.readAll() : QByteArray();
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished();
        // Skipped only after the program has been stopped. Some systems refuse access to another
        // process's map, which says nothing about the translation.
        if (!readable)
            QSKIP("the program's memory map can't be read here");
        // The slash and the newline make the whole file name match at the end of a map line.
        QVERIFY2(mapped.contains("/qtbase_pt_BR.qm\n"), "qtbase_pt_BR.qm is not mapped");
    }
};

// The tests themselves need no display, only the programs they start do, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(TestDemoExecutable)
#include "test_demo_executable.moc"
