// The release check's fetch of the versions document and its version numbers.
#include "firmware/zorvex_firmware.h"

#include "common/console.h"
#include "common/json_access.h"
#include "firmware/zorvex_dfu.h"

#include <QStringList>

#include <algorithm>
#include <exception>

// Gets the versions document for the release check and decides whether it offers the gauge
// something newer. fetch_firmware_info turns any failure into a console line and an absent result.
// evaluate_release then takes the document and the label's text, runs both version texts through
// parse_version and compares the number lists. Nothing is kept between calls, and neither step
// lets a failed fetch or an unreadable version escape as an exception.
std::optional<nlohmann::json> fetch_firmware_info() {
    try {
        return fetch_versions_document(update_timings().release_check_timeout_ms);
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro ao buscar versions.json: ") +
                     QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// A part holding anything but digits is dropped whole and the rest close up: "V2.3.10" gives {2,
// 3, 10}, "2.x.10" gives {2, 10}, and "abc" gives an empty list.
FirmwareVersion parse_version(const QString& text) {
    FirmwareVersion version;
    const QString cleaned = text.toLower().remove(QLatin1Char('v'));
    for (const QString& part : cleaned.split(QLatin1Char('.'))) {
        // The empty test matters because all_of is true for an empty range, as between the dots of
        // "2..3". Comparing with '0' to '9' keeps out the other digits Unicode knows.
        const bool digits = !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        if (!digits)
            continue;
        bool ok = false;
        const unsigned long long number = part.toULongLong(&ok);
        // With digits assured, the conversion can fail only for a value above
        // 18446744073709551615.
        if (!ok)
            throw VersionParseError("número de versão grande demais: " + part.toStdString());
        version.push_back(number);
    }
    return version;
}

FirmwareVersion parse_version(const nlohmann::json& value) {
    if (!value.is_string())
        throw VersionParseError("a versão não é um texto: " +
                                describe_json_value(value).toStdString());
    return parse_version(QString::fromStdString(value.get_ref<const std::string&>()));
}

// Texts, lists and objects are given by size so that a huge value can't flood the console.
QString describe_json_value(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::array:
        return value.size() == 1 ? QStringLiteral("uma lista de 1 elemento")
                                 : QStringLiteral("uma lista de %1 elementos").arg(value.size());
    case nlohmann::json::value_t::object:
        return value.size() == 1 ? QStringLiteral("um objeto de 1 membro")
                                 : QStringLiteral("um objeto de %1 membros").arg(value.size());
    case nlohmann::json::value_t::string:
        return QStringLiteral("um texto de %1 bytes")
            .arg(value.get_ref<const std::string&>().size());
    case nlohmann::json::value_t::binary:
        return QStringLiteral("dados binários");
    default:
        // null, true, false or a number: a few characters.
        return QString::fromStdString(value.dump());
    }
}

namespace {

QString text_member(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = member_or_null(object, key);
    return value.is_string() ? QString::fromStdString(value.get_ref<const std::string&>())
                             : QString();
}

} // namespace

std::optional<ReleaseOffer> evaluate_release(const nlohmann::json& info,
                                             const QString& label_text) {
    // Nothing to evaluate, so it ends without a console line; another model below is passed over
    // just as quietly.
    if (info.is_null() || (info.is_object() && info.empty()))
        return std::nullopt;
    if (!info.is_object()) {
        console_line(
            QStringLiteral("Erro no check de firmware: versions.json não é um objeto JSON"));
        return std::nullopt;
    }
    const nlohmann::json& model = member_or_null(info, "Model");
    if (!model.is_string() || model.get_ref<const std::string&>() != "K7Q4X")
        return std::nullopt;

    // Works on a copy, as remove() changes the string it is called on.
    const QString current_text =
        QString(label_text).remove(QStringLiteral("Software do aparelho: ")).trimmed();
    if (current_text.isEmpty()) {
        console_line(QStringLiteral("Versão atual vazia, ignorando check de firmware."));
        return std::nullopt;
    }
    FirmwareVersion current;
    FirmwareVersion available;
    try {
        // Both parses share one handler, so a "LatestVersion" that isn't text ends here with a
        // console line too.
        current = parse_version(current_text);
        available = parse_version(member_or_null(info, "LatestVersion"));
    } catch (const VersionParseError& e) {
        console_line(QStringLiteral("Erro ao parsear versão: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    // An empty list would sort before any other and make every release look newer, so an
    // unreadable current version must stop here.
    if (current.empty() || current == FirmwareVersion{0}) {
        console_line(QStringLiteral("Versão atual inválida ou zero, ignorando check."));
        return std::nullopt;
    }
    console_line(QStringLiteral("Versão atual: ") + format_version(current));
    console_line(QStringLiteral("Versão disponível: ") + format_version(available));
    // Compared number by number: {2, 3, 10} is behind {2, 4} because 3 < 4, and {2, 3} is behind
    // {2, 3, 0} as its prefix. An empty available version never exceeds the current one, so it
    // gives no offer.
    if (current >= available)
        return std::nullopt;
    return ReleaseOffer{text_member(info, "LatestVersion"), text_member(info, "DownloadUrl")};
}

QString format_version(const FirmwareVersion& version) {
    QStringList numbers;
    for (const unsigned long long number : version)
        numbers.append(QString::number(number));
    // A single number keeps a trailing comma, so {2} prints as "(2,)".
    if (numbers.size() == 1)
        return QStringLiteral("(") + numbers.front() + QStringLiteral(",)");
    return QStringLiteral("(") + numbers.join(QStringLiteral(", ")) + QStringLiteral(")");
}
