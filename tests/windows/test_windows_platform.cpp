// The Windows files of the platform seams, cross-built and run under Wine:
// the support log's folder, the regular-file open and the end of the session
// as the hidden window of TerminationSignals takes it.
#include "common/console.h"
#include "common/regular_file.h"
#include "common/termination_signals.h"
#include "files/zvcf_file.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <windows.h>

#include <csignal>

class TestWindowsPlatform : public QObject {
    Q_OBJECT

private slots:
    void log_is_in_local_application_data() {
        const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QVERIFY(!local.isEmpty());
        QCOMPARE(console_log_path(), local + QStringLiteral("/zorvex-connect/zorvex-connect.log"));
        QVERIFY2(console_log_path().contains(QLatin1String("/AppData/Local/")),
                 qPrintable(console_log_path()));
    }

    void regular_file_open_data() {
        QTest::addColumn<QString>("name"); // in a fresh folder, or a device
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("not_regular");
        QTest::newRow("a setup file") << "carro.zvcf" << true << false;
        QTest::newRow("a folder") << "pasta" << false << true;
        QTest::newRow("a missing file") << "nenhum.zvcf" << false << false;
        // A device's name opens the device.
        QTest::newRow("NUL") << "NUL" << false << true;
    }
    void regular_file_open() {
        QFETCH(QString, name);
        QFETCH(bool, opens);
        QFETCH(bool, not_regular);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pasta")));
        QFile setup(dir.filePath(QStringLiteral("carro.zvcf")));
        QVERIFY(setup.open(QIODevice::WriteOnly));
        setup.write("{\"version\": \"1.9.2\"}");
        setup.close();

        const QString path = name == QLatin1String("NUL") ? name : dir.filePath(name);
        QFile file;
        const std::optional<RegularFileRefusal> refusal = open_regular_file(file, path);
        QCOMPARE(!refusal, opens);
        if (opens) {
            QCOMPARE(file.readAll(), QByteArray("{\"version\": \"1.9.2\"}"));
            return;
        }
        QCOMPARE(refusal->not_regular, not_regular);
        if (!not_regular)
            QVERIFY(!refusal->detail.isEmpty());
        else
            QVERIFY_THROWS_EXCEPTION(ZvcfError, load_zvcf(path));
    }

    // What a logoff sends every top-level window: the question is agreed to
    // and ends nothing; a session that goes on after all ends nothing; the
    // end itself runs the ending once, inside the message.
    void end_of_session_ends_once() {
        // Wine makes no window without an X display (scripts/test-windows
        // gives the tests one).
        if (const HWND probe =
                CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr))
            DestroyWindow(probe);
        else
            QSKIP("no window can be made here (Wine without an X display)");
        QList<int> delivered;
        const TerminationSignals ending([&](int number) { delivered.append(number); });
        const HWND window = FindWindowW(L"ZorvexConnectEnding", nullptr);
        QVERIFY(window);

        QCOMPARE(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), LRESULT(TRUE));
        QCOMPARE(delivered, QList<int>{});
        SendMessageW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
        QCOMPARE(delivered, QList<int>{});
        QCOMPARE(TerminationSignals::caught(), 0);

        SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        QCOMPARE(delivered, QList<int>{SIGTERM});
        QCOMPARE(TerminationSignals::caught(), SIGTERM);
        SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        QCOMPARE(delivered, QList<int>{SIGTERM});
        // The session's end leaves the program's own status.
        QCOMPARE(exit_status(0), 0);
    }
};

QTEST_GUILESS_MAIN(TestWindowsPlatform)
#include "test_windows_platform.moc"
