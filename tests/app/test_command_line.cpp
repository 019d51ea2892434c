// A setup file named on the command line, as the file manager starts either
// program for one (Exec=zorvex-connect %f): the window opens it at start as
// Abrir does, its title then names the file, and a file Abrir would refuse
// gets Abrir's "Erro" box. Qt's own options beside the file still go to Qt.
// Both executables run on a private Xvfb display, without a gauge. Help and
// version are answered without any display, and Qt's own single-dash options
// are never taken for them.
#include "support/child_process.h"
#include "support/test_files.h"
#include "support/virtual_display.h"
#include "support/zvcf_example.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

enum class Program { configurator, demonstration };

QString executable(Program program) {
    return program == Program::configurator ? QStringLiteral(ZORVEX_CONNECT_EXECUTABLE)
                                            : QStringLiteral(DEMO_EXECUTABLE);
}

QString name(Program program) {
    return program == Program::configurator ? QStringLiteral("zorvex-connect")
                                            : QStringLiteral("zorvex-connect-demo");
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualDisplay> display_;
    QTemporaryDir files_;

private slots:
    void initTestCase() {
        if (const QString why = VirtualDisplay::missing(); !why.isEmpty())
            QSKIP(qPrintable(why));
        display_ = std::make_unique<VirtualDisplay>();
        QVERIFY2(!display_->name().isEmpty(), "Xvfb did not start");
        QVERIFY(write_all(files_.filePath(QStringLiteral("carro.zvcf")),
                          with_platform_newlines(WORKED_EXAMPLE_TEXT)));
        QVERIFY(write_all(files_.filePath(QStringLiteral("ruim.zvcf")), "{\"pages\": "));
    }

    void cleanupTestCase() { display_.reset(); }

    void setup_file_opens_at_start_data() {
        QTest::addColumn<Program>("program");
        QTest::addColumn<QStringList>("arguments"); // started in the files' folder
        QTest::addColumn<QString>("window");        // the title shown, a regular expression
        const QString dir = files_.path();
        const QString bound = QStringLiteral("^Zorvex Connect - carro\\.zvcf$");
        const QString error = QStringLiteral("^Erro$");
        QTest::newRow("configurator, absolute path")
            << Program::configurator << QStringList{dir + QStringLiteral("/carro.zvcf")} << bound;
        QTest::newRow("configurator, relative path")
            << Program::configurator << QStringList{"carro.zvcf"} << bound;
        QTest::newRow("configurator, Qt's own option first")
            << Program::configurator << QStringList{"-style", "fusion", "carro.zvcf"} << bound;
        QTest::newRow("configurator, a file Abrir refuses")
            << Program::configurator << QStringList{"ruim.zvcf"} << error;
        // The demonstration's gauge answers at once and marks the document.
        QTest::newRow("demonstration")
            << Program::demonstration << QStringList{"carro.zvcf"}
            << QStringLiteral("^Zorvex Connect \\(demonstra.* - carro\\.zvcf( \\*)?$");
        QTest::newRow("demonstration, a file Abrir refuses")
            << Program::demonstration << QStringList{"ruim.zvcf"} << error;
    }
    void setup_file_opens_at_start() {
        QFETCH(Program, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, window);
        ChildRun run(QStringList{executable(program)} + arguments,
                     program_environment(files_.path(), display_->name()), files_.path());
        const bool shown = display_->wait_window(window) != 0;
        run.send(SIGTERM);
        QVERIFY(run.finished(10000));
        const QString& console = run.console();
        QVERIFY2(shown, qPrintable(console));
        if (window == QStringLiteral("^Erro$"))
            QVERIFY2(console.contains(QStringLiteral("Erro ao abrir o arquivo ") +
                                      files_.filePath(QStringLiteral("ruim.zvcf")) +
                                      QStringLiteral(": o conteúdo não é JSON válido")),
                     qPrintable(console));
        // Ended from outside with the box still open, as a signal ends it.
        QCOMPARE(run.ended_by(), int(SIGTERM));
    }

    // The demonstration's gauge answers a second after the file named on the
    // command line has opened: it asks before its values replace the file's,
    // and Escape keeps the file's, which Ctrl+S then writes back unchanged.
    void demonstration_asks_before_the_gauge_replaces_the_file() {
        const QString file = files_.filePath(QStringLiteral("argumento.zvcf"));
        const QByteArray bytes = with_platform_newlines(WORKED_EXAMPLE_TEXT);
        QVERIFY(write_all(file, bytes));
        const QDateTime written = QFileInfo(file).lastModified();
        QProcess process;
        process.setProcessEnvironment(program_environment(files_.path(), display_->name()));
        process.setWorkingDirectory(files_.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(executable(Program::demonstration), {QStringLiteral("argumento.zvcf")});
        const auto console = [&process] { return QString::fromUtf8(process.readAll()); };
        const qulonglong question =
            display_->wait_window(QStringLiteral("^Valores diferentes no aparelho$"), 15000);
        const QString bound = QStringLiteral("^Zorvex Connect \\(demonstra.* - argumento\\.zvcf$");
        const bool unmarked = display_->wait_window(bound, 5000) != 0;
        const bool escaped = question != 0 && display_->wait_focus(question) &&
                             display_->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        const qulonglong window = display_->wait_window(bound, 5000);
        // Ctrl+S, once the window has the keyboard again (given back as a
        // window manager would: there is none); the file is then written
        // anew.
        const bool saved =
            escaped && window != 0 &&
            display_->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                               QString::number(window)}) &&
            display_->wait_focus(window) &&
            display_->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}) &&
            QTest::qWaitFor([&] { return QFileInfo(file).lastModified() > written; }, 5000);
        const bool still_unmarked = display_->wait_window(bound, 5000) != 0;
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        const QString output = console();
        QVERIFY2(question != 0, qPrintable(output));
        QVERIFY2(unmarked, qPrintable(output));
        QVERIFY2(saved, qPrintable(output));
        QVERIFY2(still_unmarked, qPrintable(output));
        QCOMPARE(read_all(file), bytes);
    }

    void help_and_version_without_a_display_data() {
        QTest::addColumn<Program>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help"); // else the version
        for (const Program program : {Program::configurator, Program::demonstration}) {
            const QByteArray prefix = name(program).toLatin1() + ' ';
            QTest::newRow(prefix + "--help") << program << QStringList{"--help"} << true;
            QTest::newRow(prefix + "-h") << program << QStringList{"-h"} << true;
            QTest::newRow(prefix + "--version") << program << QStringList{"--version"} << false;
            QTest::newRow(prefix + "-v") << program << QStringList{"-v"} << false;
            QTest::newRow(prefix + "after Qt's options and a file")
                << program
                << QStringList{"-platform", "xcb", "-style", "fusion", "carro.zvcf", "-v"} << false;
        }
    }
    void help_and_version_without_a_display() {
        QFETCH(Program, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        QProcess process;
        // No display at all, as over SSH.
        process.setProcessEnvironment(program_environment(files_.path(), QString()));
        process.start(executable(program), arguments);
        QVERIFY(process.waitForFinished(30000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0, qPrintable(err));
        QCOMPARE(err, QString());
        if (help) {
            QVERIFY2(out.startsWith(QStringLiteral("Uso: ") + name(program) +
                                    QStringLiteral(" [opções] [arquivo.zvcf]\n")),
                     qPrintable(out));
            QVERIFY(out.contains(QStringLiteral("\n  -h, --help     Mostra esta ajuda e sai.\n")));
            QVERIFY(out.contains(QStringLiteral("\n  -v, --version  Mostra a versão e sai.\n")));
        } else {
            QCOMPARE(out, name(program) + QStringLiteral(" 1.9.2\n"));
        }
    }

    // Qt's own options that hold an h or a v (-reverse, -platformtheme) are
    // Qt's: the window starts.
    void qt_options_are_not_help_or_version_data() {
        QTest::addColumn<Program>("program");
        QTest::addColumn<QStringList>("arguments");
        for (const Program program : {Program::configurator, Program::demonstration}) {
            const QByteArray prefix = name(program).toLatin1() + ' ';
            QTest::newRow(prefix + "-reverse") << program << QStringList{"-reverse"};
            QTest::newRow(prefix + "-platformtheme")
                << program << QStringList{"-platformtheme", "none"};
        }
    }
    void qt_options_are_not_help_or_version() {
        QFETCH(Program, program);
        QFETCH(QStringList, arguments);
        ChildRun run(QStringList{executable(program)} + arguments,
                     program_environment(files_.path(), display_->name()));
        const qulonglong window = display_->wait_window(QStringLiteral("^Zorvex Connect"));
        run.send(SIGTERM);
        QVERIFY(run.finished(10000));
        const QString& console = run.console();
        QVERIFY2(window != 0, qPrintable(console));
        QVERIFY2(!console.contains(name(program) + QStringLiteral(" 1.9.2\n")),
                 qPrintable(console));
        QVERIFY2(!console.contains(QStringLiteral("Uso:")), qPrintable(console));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
