// The zorvex-connect-demo program itself, started as an unprivileged user
// (through setpriv when the tests run as root) on the offscreen platform: its
// command line, and a run that finds, opens and reads the simulated gauge.
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>

#include <unistd.h>

namespace {

const QString PROGRAM = QStringLiteral(DEMO_EXECUTABLE);

QString usage_start() {
    return QStringLiteral("Uso: zorvex-connect-demo [opções]");
}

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
    // not root already), on the offscreen platform.
    void start(QProcess& process, const QStringList& arguments, const QString& lang = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!lang.isEmpty()) {
            for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
                env.remove(QString::fromLatin1(name));
            env.insert(QStringLiteral("LANG"), lang);
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), QDir::tempPath());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process.setProcessEnvironment(env);
        if (setpriv.isEmpty()) {
            process.start(PROGRAM, arguments);
        } else {
            process.start(setpriv, QStringList{QStringLiteral("--reuid=nobody"),
                                               QStringLiteral("--regid=nogroup"),
                                               QStringLiteral("--clear-groups"),
                                               QStringLiteral("--"), PROGRAM} +
                                       arguments);
        }
    }

    Run run(const QStringList& arguments) const {
        QProcess process;
        start(process, arguments);
        Run result;
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo(PROGRAM).isExecutable(), qPrintable(PROGRAM));
        if (::geteuid() != 0)
            return;
        setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("running as root without setpriv: no unprivileged user to start the program as");
        const Run probe = run({QStringLiteral("--version")});
        if (probe.exit_code != 0)
            QSKIP(qPrintable(QStringLiteral("nobody can't start the program here: ") + probe.err));
    }

    void command_line_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit_code"); // -2: any failure status
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString usage = usage_start();
        const QString version = QStringLiteral("zorvex-connect-demo 1.9.2\n");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QString();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << QString();
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString();
        QTest::newRow("Qt's own arguments first")
            << QStringList{"-platform", "offscreen", "--version"} << 0 << version << QString();
        QTest::newRow("unknown option") << QStringList{"--demo"} << -2 << QString()
                                        << QStringLiteral("opção desconhecida: --demo");
        QTest::newRow("unknown short option")
            << QStringList{"-x"} << -2 << QString() << QStringLiteral("opção desconhecida: -x");
        QTest::newRow("stray argument") << QStringList{"gauge.zvcf"} << -2 << QString()
                                        << QStringLiteral("argumento inesperado: gauge.zvcf");
    }
    void command_line() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit_code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run result = run(arguments);
        if (exit_code == -2) {
            QVERIFY2(result.exit_code > 0, qPrintable(result.err));
            QVERIFY2(result.err.contains(err), qPrintable(result.err));
            QVERIFY2(result.err.contains(QStringLiteral("Uso: zorvex-connect-demo")),
                     qPrintable(result.err));
            QCOMPARE(result.out, QString());
        } else {
            QCOMPARE(result.exit_code, exit_code);
            if (out.endsWith(u'\n'))
                QCOMPARE(result.out, out);
            else
                QVERIFY2(result.out.startsWith(out), qPrintable(result.out));
            if (out == usage_start())
                QVERIFY(result.out.contains(QStringLiteral("  -v, --version  ")));
        }
    }

    // The console of a run: the simulated gauge is listed first, found,
    // opened and read like a gauge on USB.
    void run_opens_and_reads_the_simulated_gauge() {
        QProcess process;
        start(process, {});
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
        QString console;
        const auto have_read = [&] {
            return console.contains(QStringLiteral("\"ChipSerial\":\"DEMO-K7Q4X-0001\""));
        };
        QDeadlineTimer deadline(20000);
        while (!have_read() && !deadline.hasExpired() && process.state() == QProcess::Running) {
            process.waitForReadyRead(200);
            console += QString::fromUtf8(process.readAllStandardOutput());
        }
        process.kill();
        process.waitForFinished();
        console += QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(have_read(), qPrintable(console + err));

        const QStringList lines = console.split(u'\n');
        const QRegularExpression listed(QStringLiteral(
            R"(^Debug: (/dev/pts/\d+) \| VID=0x483 \| PID=0x5740 \| K7Q4X Virtual COM Port \(demonstração\)$)"));
        const QRegularExpressionMatch first = listed.match(lines.value(0));
        QVERIFY2(first.hasMatch(), qPrintable(console));
        const QString device = first.captured(1);
        QVERIFY(lines.contains(QStringLiteral("Encontrado dispositivo: ") + device +
                               QStringLiteral(" | K7Q4X Virtual COM Port (demonstração)")));
        QVERIFY(lines.contains(QStringLiteral("Encontrado em ") + device +
                               QStringLiteral(", abrindo serial...")));
        QVERIFY(lines.contains(QStringLiteral("Serial aberta com sucesso")));
        QVERIFY2(!console.contains(QStringLiteral("Erro ao abrir serial")), qPrintable(console));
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
        while (process.bytesAvailable() == 0 && !deadline.hasExpired() &&
               process.state() == QProcess::Running)
            process.waitForReadyRead(200);
        QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
        const bool readable = maps.open(QIODevice::ReadOnly);
        const QByteArray mapped = readable ? maps.readAll() : QByteArray();
        process.kill();
        process.waitForFinished();
        if (!readable)
            QSKIP("the program's memory map can't be read here");
        QVERIFY2(mapped.contains("/qtbase_pt_BR.qm\n"), "qtbase_pt_BR.qm is not mapped");
    }
};

QTEST_GUILESS_MAIN(TestDemoExecutable)
#include "test_demo_executable.moc"
