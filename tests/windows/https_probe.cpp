// Downloads one address as the firmware download does (download_firmware_bytes,
// through the Windows HTTPS module on Schannel), for a test on the Linux side
// that serves it from the loopback update host (tests/wine/test_wine_https.cpp):
//   https_probe URL CA_FILE MODULE
// CA_FILE is the PEM file trusted instead of Windows' store ("-": the store),
// MODULE the HTTPS module's DLL. One line answers: "ok SIZE SHA256" or
// "error TEXT".
#include "firmware/http_client.h"
#include "firmware/zorvex_dfu.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <cstdio>
#include <exception>

namespace {

void answer(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        answer(QStringLiteral("error usage: https_probe URL CA_FILE MODULE"));
        return 2;
    }
    if (args[2] != QLatin1String("-"))
        http_set_ca_file_for_tests(args[2]);
    http_set_module_file_for_tests(args[3]);
    try {
        const QByteArray body = download_firmware_bytes(args[1]);
        answer(QStringLiteral("ok %1 %2")
                   .arg(body.size())
                   .arg(QString::fromLatin1(
                       QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex())));
    } catch (const std::exception& e) {
        answer(QStringLiteral("error ") + QString::fromUtf8(e.what()));
    }
    return 0;
}
