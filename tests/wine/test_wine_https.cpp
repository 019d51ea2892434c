// The Windows HTTPS module (libcurl on Schannel, firmware/https_tls_schannel.cpp)
// under Wine against the loopback update host: the cross-built https_probe.exe
// downloads as the firmware download does, trusting the test CA given as a CA
// file (tests/windows/https_probe.cpp). Wine's Schannel trusts any
// certificate in its store mode, so only the CA file mode proves anything.
// The host is named "localhost": with a CA file libcurl 7.88's Schannel
// matches the certificate's DNS names only, not its IP addresses.
#include "support/update_host.h"
#include "wine/wine_run.h"

#include <QCryptographicHash>
#include <QtTest>

#include <algorithm>

namespace {

QString windows_path(const QString& path) {
    return QStringLiteral("Z:") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QByteArray image() {
    QByteArray bytes(20000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 13 + i / 97) & 0xFF);
    return bytes;
}

QString whole(const QByteArray& body) {
    return QStringLiteral("ok %1 %2")
        .arg(body.size())
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
}

} // namespace

class TestWineHttps : public QObject {
    Q_OBJECT

    UpdateHost host;

    QString download(const QString& url) {
        wine::Program probe(
            wine::build_file(QStringLiteral("https_probe.exe")),
            {url, windows_path(host.ca_file()),
             windows_path(wine::build_file(QStringLiteral("src/libzorvex_https.dll")))});
        if (!probe.started())
            return QStringLiteral("(not started)");
        return probe.next_line(60000).value_or(QStringLiteral("(no answer)"));
    }

private slots:
    void initTestCase() {
        if (const QString why = wine::missing(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY2(host.start(), qPrintable(host.error()));
        host.put(QStringLiteral("/fw.bin"), image());
    }

    void download_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        // The probe's line, or its start; one of several, split by "|".
        QTest::addColumn<QString>("answer");
        const QByteArray body = image();
        QTest::newRow("with its length") << "main"
                                         << "/fw.bin" << whole(body);
        // The end of a body without a length is TLS's close. Windows' own
        // Schannel reports the close_notify (SEC_I_CONTEXT_EXPIRED) and
        // libcurl ends the transfer without an error: the body is whole.
        // Wine 8.0's Schannel reports it as an empty read, which libcurl
        // can't tell from a cut: the body then counts as incomplete, never
        // as whole by mistake.
        QTest::newRow("without a length, closed by TLS")
            << "main"
            << "/nolength/fw.bin"
            << whole(body) + QStringLiteral("|error Download incompleto: %1 bytes recebidos, sem o "
                                            "fim confirmado pelo servidor")
                                 .arg(body.size());
        // Cut without close_notify: libcurl's Schannel fails the receive.
        QTest::newRow("without a length, cut")
            << "main"
            << "/nolength-cut/fw.bin"
            << QStringLiteral("error Download incompleto: %1 bytes recebidos, sem o fim "
                              "confirmado pelo servidor")
                   .arg(body.size() / 2);
        QTest::newRow("announced, cut")
            << "main"
            << "/truncated/fw.bin"
            << QStringLiteral("error Download incompleto: %1 de %2 bytes recebidos")
                   .arg(body.size() / 2)
                   .arg(body.size());
        QTest::newRow("HTTP error status") << "main"
                                           << "/status/404"
                                           << "error ";
        QTest::newRow("certificate of another CA") << "untrusted"
                                                   << "/fw.bin"
                                                   << "error ";
        QTest::newRow("certificate for another host") << "wronghost"
                                                      << "/fw.bin"
                                                      << "error ";
        QTest::newRow("plain HTTP") << "http"
                                    << "/fw.bin"
                                    << "error ";
    }
    void download() {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, answer);
        const QString root = base == QLatin1String("main")        ? host.base_url()
                             : base == QLatin1String("untrusted") ? host.untrusted_base_url()
                             : base == QLatin1String("wronghost") ? host.wrong_host_base_url()
                                                                  : host.http_base_url();
        QString url = root + path;
        url.replace(QLatin1String("://127.0.0.1:"), QLatin1String("://localhost:"));
        const QString got = download(url);
        const QStringList answers = answer.split(u'|');
        QVERIFY2(std::any_of(answers.begin(), answers.end(),
                             [&](const QString& one) { return got.startsWith(one); }),
                 qPrintable(got + QStringLiteral(" | expected: ") + answer));
        qInfo("%s", qPrintable(got.left(200)));
    }
};

QTEST_GUILESS_MAIN(TestWineHttps)
#include "test_wine_https.moc"
