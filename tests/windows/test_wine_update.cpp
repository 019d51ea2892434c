// The release check, the firmware download and Ajuda → BOOT of the Windows
// build, under Wine: run by test_wine (test_wine.cpp), which plays the gauge
// on COM3 and serves the update host on 127.0.0.1 with a CA of its own, and
// checks there what the gauge received. Here: what the program fetched, how it
// judged the servers' certificates against the CA file, and what the window
// showed. Wine drops every QT_ variable, so the settings come as ZORVEX_WINE_
// ones:
//   ZORVEX_WINE_UPDATE_URL      https://127.0.0.1:PORT, certified by the CA
//   ZORVEX_WINE_UNTRUSTED_URL   the same files, certified by another CA
//   ZORVEX_WINE_CA_FILE         the CA's certificate (PEM), a Windows path
//   ZORVEX_WINE_FIRMWARE_SHA256 the served image's SHA-256, in hex
//   ZORVEX_WINE_FAKE_DFU        fake_dfu_util.exe, a Windows path
// Wine's Schannel accepts any certificate when it checks against Windows'
// store, so only a CA file shows that certificates are checked at all.
#include "app/zorvex_connect.h"
#include "firmware/http_client.h"
#include "firmware/zorvex_dfu.h"
#include "firmware/zorvex_firmware.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString setting(const char* name) {
    return qEnvironmentVariable(name);
}

// The window found the gauge on COM3 and applied its Read answer.
bool linked(MainWindow& window) {
    return QTest::qWaitFor(
        [&] { return window.session().serial && window.document().page_qtd == 2; }, 15000);
}

// The box that ended a DFU update, once there is one. (The release check
// that the connection set off may have asked first; it is answered No.)
const DialogAnswerer::Seen* dfu_box(const DialogAnswerer& answerer) {
    for (const DialogAnswerer::Seen& seen : answerer.seen())
        if (seen.title.contains(QStringLiteral("DFU")))
            return &seen;
    return nullptr;
}

} // namespace

class TestWineUpdate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        for (const char* name :
             {"ZORVEX_WINE_UPDATE_URL", "ZORVEX_WINE_UNTRUSTED_URL", "ZORVEX_WINE_CA_FILE",
              "ZORVEX_WINE_FIRMWARE_SHA256", "ZORVEX_WINE_FAKE_DFU"})
            QVERIFY2(!setting(name).isEmpty(), name);
        QVERIFY(QFile::exists(setting("ZORVEX_WINE_CA_FILE")));
        set_update_base_url_for_tests(setting("ZORVEX_WINE_UPDATE_URL"));
        http_set_ca_file_for_tests(setting("ZORVEX_WINE_CA_FILE"));
        // Wine shows the build machine's / as drive Z:.
        http_set_module_file_for_tests(QStringLiteral("Z:") +
                                       QStringLiteral(ZORVEX_HTTPS_MODULE_FILE));
    }

    void cleanupTestCase() {
        set_update_base_url_for_tests({});
        http_set_ca_file_for_tests({});
        set_dfu_util_path_for_tests({});
        http_set_module_file_for_tests(std::nullopt);
    }

    // The versions document and the image from the CA's server; the other
    // server's certificate refused, for the document and the image alike.
    void downloads_trust_the_ca_file_only() {
        QString url;
        QByteArray image;
        try {
            const nlohmann::json document = fetch_versions_json();
            url = QString::fromStdString(document.at("DownloadUrl").get<std::string>());
            image = download_firmware_bytes(url);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        QCOMPARE(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex(),
                 setting("ZORVEX_WINE_FIRMWARE_SHA256").toLatin1());

        const QString untrusted = setting("ZORVEX_WINE_UNTRUSTED_URL");
        for (const QString& address :
             {untrusted + QStringLiteral("/binarinhos/K7Q4X/versions.json"),
              untrusted + QUrl(url).path()}) {
            bool refused = false;
            try {
                http_get_body({address, {}, 10000, 0, 0});
            } catch (const HttpError& e) {
                // The same server process serves both addresses: only the
                // certificate tells them apart.
                qInfo("refused as it should be: %s", e.what());
                refused = true;
            }
            QVERIFY2(refused, qPrintable(QStringLiteral("accepted: ") + address));
        }
    }

    // The check offers the newer image; Sim downloads it and writes it to
    // the gauge over COM3 (test_wine compares what the gauge received).
    void release_check_offers_downloads_and_flashes() {
        MainWindow window;
        window.show();
        QVERIFY(linked(window));
        DialogAnswerer answerer;
        answerer.push_button(QMessageBox::Yes);
        window.check_firmware_available();
        QCOMPARE(answerer.count(), 2);
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("Atualização disponível"));
        QCOMPARE(answerer.last().text,
                 QStringLiteral("Imagem enviada com sucesso.\nClique em OK para continuar."));
        QCOMPARE(answerer.last().icon, QMessageBox::Information);
    }

    // BOOT sends the gauge into its boot loader, downloads the image and runs
    // tools\dfu-util.exe on it (here a stand-in that records its arguments).
    void boot_runs_dfu_util_on_the_downloaded_image() {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("dfu-util.args"));
        qputenv("ZORVEX_FAKE_DFU_LOG", QDir::toNativeSeparators(log).toLocal8Bit());
        set_dfu_util_path_for_tests(setting("ZORVEX_WINE_FAKE_DFU"));
        MainWindow window;
        window.show();
        QVERIFY(linked(window));
        DialogAnswerer answerer;
        FormView(window).actionBOOT->trigger();
        QVERIFY(QTest::qWaitFor([&] { return dfu_box(answerer) != nullptr; }, 60000));
        QCOMPARE(dfu_box(answerer)->title, QStringLiteral("DFU"));
        QCOMPARE(dfu_box(answerer)->text, QStringLiteral("Firmware atualizado com sucesso."));
        QFile args(log);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // (Written in text mode: Windows' line ends.)
        const QStringList lines = QString::fromLocal8Bit(args.readAll()).remove(u'\r').split(u'\n');
        QCOMPARE(lines.mid(0, 5),
                 (QStringList{QStringLiteral("-a"), QStringLiteral("0"), QStringLiteral("-s"),
                              QStringLiteral("0x08000000:leave"), QStringLiteral("-D")}));
        QVERIFY2(lines.value(5).endsWith(QStringLiteral("fw.bin")), qPrintable(lines.value(5)));
        QVERIFY2(lines.value(6).startsWith(QStringLiteral("size=")) &&
                     lines.value(6).mid(5).toLongLong() > 0,
                 qPrintable(lines.value(6)));
    }

    // dfu-util finds no boot loader it can open (on Windows: one without the
    // WinUSB driver): the failure box says what to do about the driver.
    void boot_without_a_boot_loader_names_the_driver() {
        qputenv("ZORVEX_FAKE_DFU_MODE", "no-device");
        set_dfu_util_path_for_tests(setting("ZORVEX_WINE_FAKE_DFU"));
        MainWindow window;
        window.show();
        QVERIFY(linked(window));
        DialogAnswerer answerer;
        FormView(window).actionBOOT->trigger();
        QVERIFY(QTest::qWaitFor([&] { return dfu_box(answerer) != nullptr; }, 60000));
        qunsetenv("ZORVEX_FAKE_DFU_MODE");
        QCOMPARE(dfu_box(answerer)->title, QStringLiteral("Erro DFU"));
        QCOMPARE(dfu_box(answerer)->icon, QMessageBox::Critical);
        QVERIFY2(dfu_box(answerer)->text.startsWith(QStringLiteral("Falha no DFU (code=74)\n\n")),
                 qPrintable(dfu_box(answerer)->text));
        QVERIFY2(dfu_box(answerer)->text.contains(QStringLiteral("WinUSB")) &&
                     dfu_box(answerer)->text.contains(QStringLiteral("0483:DF11")),
                 qPrintable(dfu_box(answerer)->text));
    }
};

QTEST_MAIN(TestWineUpdate)
#include "test_wine_update.moc"
