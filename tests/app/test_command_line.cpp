// A setup file named on the command line, as the file manager starts either
// program for one (Exec=zorvex-connect %f): the window opens it at start as
// Abrir does, its title then names the file, and a file Abrir would refuse
// gets Abrir's "Erro" box. Qt's own options beside the file still go to Qt.
// Both executables run on a private Xvfb display, without a gauge.
#include "support/test_files.h"
#include "support/virtual_display.h"
#include "support/zvcf_example.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

enum class Program { configurator, demonstration };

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
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("DISPLAY"), display_->name());
        env.insert(QStringLiteral("HOME"), files_.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(files_.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program == Program::configurator ? QStringLiteral(ZORVEX_CONNECT_EXECUTABLE)
                                                       : QStringLiteral(DEMO_EXECUTABLE),
                      arguments);
        const bool shown = display_->wait_window(window) != 0;
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        const QString console = QString::fromUtf8(process.readAll());
        QVERIFY2(shown, qPrintable(console));
        if (window == QStringLiteral("^Erro$"))
            QVERIFY2(console.contains(QStringLiteral("Erro ao abrir o arquivo ") +
                                      files_.filePath(QStringLiteral("ruim.zvcf")) +
                                      QStringLiteral(": o conteúdo não é JSON válido")),
                     qPrintable(console));
        // Ended from outside with the box still open, as a signal ends it.
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(process.exitCode(), int(SIGTERM));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
