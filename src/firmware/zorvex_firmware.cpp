// The release check's fetch of the versions document and its version numbers.
#include "zorvex_firmware.h"

#include "app/console.h"
#include "firmware/http_client.h"
#include "firmware/zorvex_dfu.h"

#include <QStringList>

#include <algorithm>
#include <exception>

std::optional<nlohmann::json> fetch_firmware_info() {
    try {
        const int timeout_ms = update_timings().release_check_timeout_ms;
        const HttpRequest request{versions_url(),
                                  {{"User-Agent", USER_AGENT}, {"Accept", "application/json"}},
                                  timeout_ms,
                                  VERSIONS_TOTAL_TIMEOUT_FACTOR * timeout_ms,
                                  VERSIONS_MAX_BYTES};
        const QByteArray body = http_get_body(request);
        // The parser refuses ill-formed UTF-8 as well as ill-formed JSON.
        return nlohmann::json::parse(body.cbegin(), body.cend());
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro ao buscar versions.json: ") +
                     QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

FirmwareVersion parse_version(const QString& text) {
    FirmwareVersion version;
    const QString cleaned = text.toLower().remove(QLatin1Char('v'));
    for (const QString& part : cleaned.split(QLatin1Char('.'))) {
        const bool digits = !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        if (!digits)
            continue;
        bool ok = false;
        const unsigned long long number = part.toULongLong(&ok);
        if (!ok)
            throw VersionParseError("número de versão grande demais: " + part.toStdString());
        version.push_back(number);
    }
    return version;
}

FirmwareVersion parse_version(const nlohmann::json& value) {
    if (!value.is_string())
        throw VersionParseError("a versão não é um texto: " + value.dump());
    return parse_version(QString::fromStdString(value.get<std::string>()));
}

QString format_version(const FirmwareVersion& version) {
    QStringList numbers;
    for (const unsigned long long number : version)
        numbers.append(QString::number(number));
    if (numbers.size() == 1)
        return QStringLiteral("(") + numbers.front() + QStringLiteral(",)");
    return QStringLiteral("(") + numbers.join(QStringLiteral(", ")) + QStringLiteral(")");
}
