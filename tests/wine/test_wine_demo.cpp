// The Windows demonstration under Wine, on a private X display: the
// zorvex-connect-demo.exe of the cross build finds its simulated gauge inside
// the program (no pty, no COM port) and reads it, keeps its support log in
// %LOCALAPPDATA%\zorvex-connect, and ends when the session ends: the
// WM_QUERYENDSESSION and WM_ENDSESSION that a logoff sends every window
// (tests/windows/end_session_probe.cpp) close it through the window's
// close-without-saving, without a question, although the Read has left the
// form changed since the last setup file.
#include "support/virtual_display.h"
#include "wine/wine_run.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

// The support log in the prefix's user folders, once it names `needle`.
QString wait_log(const QString& needle, int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    do {
        QDirIterator files(wine::prefix_path(QStringLiteral("drive_c/users")),
                           {QStringLiteral("zorvex-connect.log")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) &&
                QString::fromUtf8(file.readAll()).contains(needle))
                return path;
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return {};
}

QString read_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestWineDemo : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualDisplay> display;

private slots:
    void initTestCase() {
        if (const QString why = wine::missing(); !why.isEmpty())
            QSKIP(qPrintable(why));
        if (const QString why = VirtualDisplay::missing({}); !why.isEmpty())
            QSKIP(qPrintable(why));
        display = std::make_unique<VirtualDisplay>();
        QVERIFY(!display->name().isEmpty());
        // A fresh log for this run.
        QDirIterator old(wine::prefix_path(QStringLiteral("drive_c/users")),
                         {QStringLiteral("zorvex-connect.log*")}, QDir::Files,
                         QDirIterator::Subdirectories);
        while (old.hasNext())
            QFile::remove(old.next());
    }

    void reads_its_gauge_and_ends_with_the_session() {
        QProcessEnvironment env;
        env.insert(QStringLiteral("DISPLAY"), display->name());
        wine::Program demo(wine::build_file(QStringLiteral("zorvex-connect-demo.exe")), {}, env);
        QVERIFY(demo.started());

        // The Read answer of the gauge inside the program, in the log of
        // %LOCALAPPDATA% (Wine's is the prefix's users/NAME/AppData/Local).
        const QString log = wait_log(QStringLiteral("RX: {\"Type\":\"Read\""), 60000);
        QVERIFY2(!log.isEmpty(), demo.output().constData());
        QVERIFY2(log.contains(QLatin1String("/AppData/Local/zorvex-connect/zorvex-connect.log")),
                 qPrintable(log));
        const QString text = read_text(log);
        QVERIFY(text.contains(QLatin1String("Encontrado em DEMO, abrindo serial...")));
        QVERIFY(text.contains(QLatin1String("Serial aberta com sucesso")));
        const QRegularExpressionMatch start =
            QRegularExpression(
                QStringLiteral("=== zorvex-connect-demo [0-9.]+, processo ([0-9]+) ==="))
                .match(text);
        QVERIFY2(start.hasMatch(), qPrintable(text.left(300)));

        wine::Program end(wine::build_file(QStringLiteral("end_session_probe.exe")),
                          {QStringLiteral("session"), start.captured(1)}, env);
        QVERIFY(end.started());
        const std::optional<QString> answer = end.next_line(30000);
        QVERIFY(answer);
        QVERIFY2(answer->startsWith(QLatin1String("ok ")), qPrintable(*answer));

        // Ended within the session's time, by itself, with nothing asked.
        QCOMPARE(demo.wait_end(15000), std::optional<int>(0));
        const QString output = QString::fromUtf8(demo.output());
        QVERIFY2(output.contains(QLatin1String("Evento WM_ENDSESSION recebido: encerrando.")),
                 qPrintable(output.right(500)));
        QVERIFY(
            read_text(log).contains(QLatin1String("Evento WM_ENDSESSION recebido: encerrando.")));
    }
};

QTEST_GUILESS_MAIN(TestWineDemo)
#include "test_wine_demo.moc"
