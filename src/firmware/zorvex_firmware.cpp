// The release check's fetch of the versions document and its version numbers.
#include "zorvex_firmware.h"

#include "app/console.h"
#include "firmware/zorvex_dfu.h"

#include <QStringList>

#include <algorithm>
#include <exception>

std::optional<nlohmann::json> fetch_firmware_info() {
    try {
        return fetch_versions_document(update_timings().release_check_timeout_ms);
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
