// The blocks of a "Read" message as values. Every parser checks all of its
// block before it returns, so a block of a wrong kind anywhere is refused
// whole and shown nowhere.
#include "device/zorvex_blocks.h"

#include "common/json_access.h"
#include "common/json_scan.h"
#include "common/json_writer.h"
#include "files/setup_limits.h"
#include "pids/zorvex_pids.h"

#include <QByteArray>

#include <algorithm>
#include <string>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;

// A description quotes what the parser last read, which can be the whole of
// a very long line.
constexpr qsizetype MAX_DESCRIPTION = 300;

// Decodes the name as Latin-1, so it suits the plain ASCII block and member names passed here;
// wording with accents has to come in as UTF-8, as `expected` does in wrong_kind.
QString quoted(const char* name) {
    return QStringLiteral("\"%1\"").arg(QLatin1String(name));
}

// The text is stored in the exception as UTF-8, so whoever shows what() must decode it with
// QString::fromUtf8. Because this doesn't return, the code after a failed check can rely on the
// kind it tested.
[[noreturn]] void refuse(const QString& what) {
    throw BlockError(what.toStdString());
}

// The block comes first in the arguments but second in the sentence: ("BoostSensorType",
// "BoostType", "um número") reads "BoostType" de "BoostSensorType" não é um número.
[[noreturn]] void wrong_kind(const char* block, const char* member, const char* expected) {
    refuse(QStringLiteral("%1 de %2 não é %3")
               .arg(quoted(member), quoted(block), QString::fromUtf8(expected)));
}

// Hands back the same object, not a copy, so the result lives no longer than the message it came
// from.
const Json& object_block(const Json& block, const char* name) {
    if (!block.is_object())
        refuse(QStringLiteral("o bloco %1 não é um objeto").arg(quoted(name)));
    return block;
}

// A number with two decimals, or absent for null; wrong kind otherwise.
// JSON numbers only: true and false are not numbers here.
std::optional<QString> two_decimals_of(const Json& v, const char* block, const char* key) {
    if (v.is_null())
        return std::nullopt;
    if (!v.is_number())
        wrong_kind(block, key, "um número");
    // Integers are converted as well, so 2 and 2.0 give the same text.
    return QString::fromStdString(format_two_decimals(v.get<double>()));
}

// A text member, or absent for null; wrong kind otherwise.
std::optional<QString> text_of(const Json& v, const char* block, const char* key) {
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        wrong_kind(block, key, "um texto");
    return QString::fromStdString(v.get_ref<const std::string&>());
}

// "The value's text": integers in decimal, texts unchanged, anything else in
// its JSON form.
QString value_text(const Json& v) {
    if (v.is_string())
        return QString::fromStdString(v.get_ref<const std::string&>());
    return QString::fromStdString(write_json_compact(v));
}

} // namespace

// The kind of the value decides, not what a text says: "0" and "false" are non-empty texts and
// count as on, and so does the array [0].
bool json_truth(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return false;
    case Json::value_t::boolean:
        return value.get<bool>();
    // The JSON library stores negative integers as signed and the others, when parsed, as
    // unsigned, so both kinds need a case.
    case Json::value_t::number_integer:
        return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
        return value.get<double>() != 0.0;
    case Json::value_t::string:
        return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return !value.empty();
    // Kinds that JSON text can't produce, such as binary data, end up here.
    default:
        return true;
    }
}

// Alert stays optional instead of becoming an empty text, so that the form can tell "leave the
// field" from "clear it". An empty block therefore gives no alert and the flag off.
TurboBlock parse_turbo(const Json& block) {
    const Json& b = object_block(block, "TurboParameters");
    TurboBlock out;
    out.alert = two_decimals_of(member_or_null(b, "Alert"), "TurboParameters", "Alert");
    out.zero_power_on = json_truth(member_or_null(b, "ZeroPowerOn"));
    return out;
}

// Neither member has a required kind, so this block is refused only when it isn't an object.
ShiftBlock parse_shift(const Json& block) {
    const Json& b = object_block(block, "ShiftParameters");
    const Json& thrs = member_or_null(b, "ShiftLightThrs");
    ShiftBlock out;
    // Null is handled apart because value_text would turn it into the word null in the field.
    out.threshold = thrs.is_null() ? QString() : value_text(thrs);
    out.blink = json_truth(member_or_null(b, "BlinkMode"));
    return out;
}

OxygenBlock parse_oxygen(const Json& block) {
    const Json& b = object_block(block, "OxygenParameters");
    OxygenBlock out;
    // Unlike Alert in parse_turbo, an absent value becomes an empty text here, which clears the
    // field.
    out.lean = two_decimals_of(member_or_null(b, "HallmeterLeanValue"), "OxygenParameters",
                               "HallmeterLeanValue")
                   .value_or(QString());
    out.rich = two_decimals_of(member_or_null(b, "HallmeterRichValue"), "OxygenParameters",
                               "HallmeterRichValue")
                   .value_or(QString());
    return out;
}

ScreenBlock parse_screen(const Json& block) {
    if (!block.is_object())
        refuse(QStringLiteral("o bloco %1 não é um objeto").arg(quoted("ScreenParameters")));

    ScreenBlock out;
    // A missing count leaves 0, but a null one is refused, since null isn't an integer.
    if (const Json* qtd = find_member(block, "PageQtd")) {
        // is_number_integer is true for unsigned values too, so these are tested apart: read as
        // signed, 18446744073709551615 would become -1 and pass. 4294967296 is refused as too
        // large, and 2.0 because it is stored as a float.
        const bool fits =
            (qtd->is_number_unsigned() && qtd->get<std::uint64_t>() <= INT32_MAX) ||
            (qtd->is_number_integer() && !qtd->is_number_unsigned() &&
             qtd->get<std::int64_t>() >= INT32_MIN && qtd->get<std::int64_t>() <= INT32_MAX);
        if (!fits)
            refuse(QStringLiteral("%1 de %2 não é um número inteiro")
                       .arg(quoted("PageQtd"), quoted("ScreenParameters")));
        out.page_qtd = qtd->get<int>();
    }

    if (const Json* list = find_member(block, "ScreensPIDs")) {
        if (!list->is_array())
            refuse(QStringLiteral("%1 de %2 não é uma lista")
                       .arg(quoted("ScreensPIDs"), quoted("ScreenParameters")));
        out.pages.reserve(list->size());
        for (std::size_t n = 0; n < list->size(); ++n) {
            const Json& entry = (*list)[n];
            if (!entry.is_object())
                refuse(QStringLiteral("a entrada %1 de %2 não é um objeto")
                           .arg(n)
                           .arg(quoted("ScreensPIDs")));
            // An entry without "PIDs" still yields an empty record; skipping it would shift every
            // later page by one. A null "PIDs" is refused, not taken as missing.
            const Json* record = find_member(entry, "PIDs");
            if (record && !record->is_object())
                refuse(QStringLiteral("%1 da entrada %2 de %3 não é um objeto")
                           .arg(quoted("PIDs"))
                           .arg(n)
                           .arg(quoted("ScreensPIDs")));
            // The entry's position, not its "Page" member, names the page.
            out.pages.push_back(record ? *record : Json::object());
        }
    }
    // Only what a setup file can hold again enters the page cache.
    const std::size_t kept = std::min<std::size_t>(
        out.pages.size(), static_cast<std::size_t>(std::clamp(out.page_qtd, 0, SETUP_MAX_PAGES)));
    // These pointers refer to elements of out.pages, so that vector must not grow until the check
    // is done. With a count of 2 and five entries at most two are checked; a count of -1 is
    // clamped to 0 before the cast, which would otherwise make it huge.
    std::vector<std::pair<int, const Json*>> records;
    records.reserve(kept);
    for (std::size_t n = 0; n < kept; ++n)
        records.emplace_back(static_cast<int>(n), &out.pages[n]);
    if (const std::optional<QString> fault = page_records_fault(records))
        refuse(QStringLiteral("%1: ").arg(quoted("ScreenParameters")) + *fault);
    // The count and the list go back as received, neither clamped nor trimmed, so they can
    // disagree and the pages past the kept ones haven't had their records' contents checked.
    return out;
}

FlexBlock parse_flex(const Json& block) {
    const Json& b = object_block(block, "FlexSensorType");
    return FlexBlock{json_truth(member_or_null(b, "FlexType"))};
}

// The text "2" is refused, while a null or missing type means no sensor.
BoostBlock parse_boost(const Json& block) {
    const Json& b = object_block(block, "BoostSensorType");
    const Json& t = member_or_null(b, "BoostType");
    if (!t.is_null() && !t.is_number())
        wrong_kind("BoostSensorType", "BoostType", "um número");
    // Compared by value, so 2.0 counts as 2; anything but 1, 2, 3 is "none".
    int type = 0;
    if (!t.is_null()) {
        const double v = t.get<double>();
        // The comparison is exact, without rounding: 2.5 and 4 both give 0.
        type = (v == 1.0) ? 1 : (v == 2.0) ? 2 : (v == 3.0) ? 3 : 0;
    }
    return BoostBlock{type};
}

// A version or serial sent as a number is refused, not turned into text.
DeviceBlock parse_device(const Json& block) {
    const Json& b = object_block(block, "DeviceParameters");
    DeviceBlock out;
    out.soft_version = text_of(member_or_null(b, "SoftVersion"), "DeviceParameters", "SoftVersion")
                           .value_or(QString());
    out.chip_serial = text_of(member_or_null(b, "ChipSerial"), "DeviceParameters", "ChipSerial")
                          .value_or(QString());
    return out;
}

// masks[i] belongs to PID_MASK_KEYS[i], and supported_pids pairs them by the same index, so the
// order of the keys must be shared.
PidsBlock parse_pids(const Json& block) {
    if (!block.is_object())
        refuse(QStringLiteral("o bloco %1 não é um objeto").arg(quoted("PIDsAvailables")));
    PidsBlock out;
    for (std::size_t i = 0; i < PID_MASK_KEYS.size(); ++i) {
        const Json* mask = find_member(block, PID_MASK_KEYS[i].key);
        if (!mask || mask->is_null())
            continue;
        // Only bits 31 to 0 are examined; higher bits of any integer (a
        // negative one in two's complement) are ignored.
        if (!mask->is_number_integer())
            refuse(QStringLiteral("%1 de %2 não é um número inteiro")
                       .arg(quoted(PID_MASK_KEYS[i].key), quoted("PIDsAvailables")));
        // There is no range check, unlike PageQtd: the conversion keeps the low 32 bits, so
        // 4294967297 becomes 1 and -1 becomes 0xFFFFFFFF.
        out.masks[i] =
            mask->is_number_unsigned()
                ? static_cast<std::uint32_t>(mask->get<std::uint64_t>())
                : static_cast<std::uint32_t>(static_cast<std::uint64_t>(mask->get<std::int64_t>()));
    }
    return out;
}

// Upper case is applied before the prefix is joined, so the x stays small: 255 gives 0x000000FF.
QString pid_mask_hex(std::uint32_t mask) {
    return QStringLiteral("0x") +
           QString::number(mask, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

// Only the masks count here; the ethanol PID that the read handler adds for a flex sensor is not
// included.
std::set<int> supported_pids(const PidsBlock& block) {
    std::set<int> supported;
    for (std::size_t i = 0; i < PID_MASK_KEYS.size(); ++i) {
        const std::set<int> decoded = decode_pid_mask(block.masks[i], PID_MASK_KEYS[i].base_pid);
        supported.insert(decoded.begin(), decoded.end());
    }
    return supported;
}

// The dots come on top of the limit, so a cut text has 303 characters.
QString shortened_description(QString text) {
    if (text.size() > MAX_DESCRIPTION)
        text = text.left(MAX_DESCRIPTION) + QStringLiteral("...");
    return text;
}

// The depth and member limits are checked on the raw bytes first, so that a line beyond them is
// turned away before the parser builds anything from it.
ReceivedLine parse_received_line(const QString& text) {
    ReceivedLine out;
    const QByteArray bytes = text.toUtf8();
    if (const std::optional<QString> reason =
            json_text_refusal(bytes, MESSAGE_MAX_DEPTH, MESSAGE_MAX_MEMBERS)) {
        out.kind = ReceivedLine::Refused;
        out.console_line = QStringLiteral("JSON parse error: ") + *reason;
        return out;
    }
    Json message;
    try {
        message = Json::parse(bytes.cbegin(), bytes.cend());
    } catch (const std::exception& e) {
        out.kind = ReceivedLine::Refused;
        out.console_line = QStringLiteral("JSON parse error: ") +
                           shortened_description(QString::fromUtf8(e.what()));
        return out;
    }
    // The kind is tested before get_ref, which throws on a value that isn't a text. The comparison
    // is case-sensitive, and a line that fails it returns with the default kind, Ignored, and no
    // console line.
    const Json* type = find_member(message, "Type");
    if (!type || !type->is_string() || type->get_ref<const std::string&>() != "Read")
        return out;
    // Read says nothing about the blocks yet: their kinds are checked later, when each parser is
    // called, and BlockError can still come from there.
    out.kind = ReceivedLine::Read;
    out.message = std::move(message);
    return out;
}
