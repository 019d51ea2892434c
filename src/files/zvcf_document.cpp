// The setup file's schema as values: the file object built from the form's
// state and the page cache, and an opened file read and checked whole into a
// ZvcfDocument before anything of it reaches the window.
#include "files/zvcf_document.h"

#include "common/build_settings.h"
#include "common/console.h"
#include "common/decimal_text.h"
#include "common/json_access.h"
#include "common/json_writer.h"
#include "files/setup_limits.h"
#include "files/zvcf_file.h"

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using json = nlohmann::ordered_json;

// Pages named higher are ignored like other names that are no page, which
// also keeps the cache of an opened file small.
constexpr std::int64_t MAX_FILE_PAGE_INDEX = SETUP_MAX_PAGES - 1;

// Member paths and page names come from the file: keep what is shown short.
QString shown(const std::string& text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (s.size() > 40)
        s = s.left(40) + QStringLiteral("…");
    return s;
}

[[noreturn]] void wrong_type(const QString& member) {
    throw ZvcfError(
        (QStringLiteral("o membro \"%1\" tem um tipo inesperado").arg(member)).toStdString());
}

[[noreturn]] void bad_value(const QString& member, const QString& why) {
    throw ZvcfError((QStringLiteral("o membro \"%1\" %2").arg(member, why)).toStdString());
}

// The object under `key`, an empty object when it is missing.
const json& object_member(const json& parent, const char* key, const QString& path) {
    static const json empty = json::object();
    const json* value = find_member(parent, key);
    if (!value)
        return empty;
    if (!value->is_object())
        wrong_type(path);
    return *value;
}

// A check box state: true/false, or a number that counts when non-zero.
bool truth_of(const json& value, const QString& path) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer())
        return value.is_number_unsigned() ? value.get<std::uint64_t>() != 0
                                          : value.get<std::int64_t>() != 0;
    if (value.is_number_float())
        return value.get<double>() != 0.0;
    wrong_type(path);
}

bool flag_member(const json& block, const char* key, const QString& path) {
    const json* value = find_member(block, key);
    return value ? truth_of(*value, path) : false;
}

double number_of(const json& value, const QString& path) {
    if (!value.is_number())
        wrong_type(path);
    return value.get<double>();
}

// A page name is a page index written in decimal digits only.
std::optional<std::int64_t> page_index(const std::string& name) {
    if (name.empty() || name.size() > 10)
        return std::nullopt;
    std::int64_t index = 0;
    for (const char c : name) {
        if (c < '0' || c > '9')
            return std::nullopt;
        index = index * 10 + (c - '0');
    }
    return index;
}

// A page record is an object whose members are kept as they came, as the
// gauge sends them: a value that is no PID shows and saves as no PID.
void check_record(const json& record, const QString& path) {
    if (!record.is_object())
        wrong_type(path);
}

ZvcfPages read_pages(const json& pages) {
    ZvcfPages out;
    if (const json* qtd = find_member(pages, "page_qtd")) {
        if (!qtd->is_number_integer())
            wrong_type(QStringLiteral("pages/page_qtd"));
        // Any count is taken as a device read takes it: the pages bound their
        // own work, and the device Save refuses a count the gauge can't hold.
        const bool fits = qtd->is_number_unsigned()
                              ? qtd->get<std::uint64_t>() <=
                                    static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                              : qtd->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                    qtd->get<std::int64_t>() <= std::numeric_limits<int>::max();
        if (!fits)
            bad_value(QStringLiteral("pages/page_qtd"),
                      QStringLiteral("está fora do intervalo aceito"));
        out.page_qtd = qtd->get<int>();
    }
    const json* screens = find_member(pages, "screens");
    if (!screens)
        return out;
    if (screens->is_array()) {
        if (!screens->empty())
            wrong_type(QStringLiteral("pages/screens"));
        return out;
    }
    if (!screens->is_object())
        wrong_type(QStringLiteral("pages/screens"));
    // The cache searches its keys on every lookup; the indexes seen are kept
    // apart so that a file of many pages doesn't cost the square of their
    // number. Only a repeated index (at most 256 of them) searches the cache.
    std::set<std::int64_t> seen;
    for (auto it = screens->begin(); it != screens->end(); ++it) {
        const std::optional<std::int64_t> index = page_index(it.key());
        if (!index) {
            console_line(QStringLiteral("Página ignorada no arquivo: o nome \"%1\" não é um "
                                        "número de página")
                             .arg(shown(it.key())));
            continue;
        }
        if (*index > MAX_FILE_PAGE_INDEX) {
            console_line(QStringLiteral("Página ignorada no arquivo: o número de página \"%1\" "
                                        "passa de %2")
                             .arg(shown(it.key()))
                             .arg(MAX_FILE_PAGE_INDEX));
            continue;
        }
        check_record(it.value(), QStringLiteral("pages/screens/") + shown(it.key()));
        const int page = static_cast<int>(*index);
        // A page named twice ("1" and "01") keeps its first place and its
        // last record, as a repeated JSON member does.
        if (seen.insert(*index).second)
            out.cache.emplace_back(page, it.value());
        else
            out.cache.find(page)->second = it.value();
    }
    // What a device read may put into the cache, a file may too.
    std::vector<std::pair<int, const json*>> records;
    records.reserve(out.cache.size());
    for (const auto& [page, record] : out.cache)
        records.emplace_back(page, &record);
    if (const std::optional<QString> fault = page_records_fault(records))
        throw ZvcfError(fault->toStdString());
    return out;
}

// A field text for the file: strict, and a failure names the field.
double decimal_field(const QString& text, const char* caption) {
    if (text.trimmed().isEmpty())
        throw ZvcfError(QStringLiteral("o campo \"%1\" está vazio")
                            .arg(QString::fromUtf8(caption))
                            .toStdString());
    const std::optional<double> value = parse_strict_decimal(text);
    if (!value)
        throw ZvcfError(QStringLiteral("o campo \"%1\" não contém um número válido (\"%2\")")
                            .arg(QString::fromUtf8(caption), text.left(40))
                            .toStdString());
    return *value;
}

qint64 whole_field(const QString& text, const char* caption) {
    if (text.trimmed().isEmpty())
        throw ZvcfError(QStringLiteral("o campo \"%1\" está vazio")
                            .arg(QString::fromUtf8(caption))
                            .toStdString());
    const std::optional<qint64> value = parse_strict_whole(text);
    if (!value)
        throw ZvcfError(
            QStringLiteral("o campo \"%1\" não contém um número inteiro válido (\"%2\")")
                .arg(QString::fromUtf8(caption), text.left(40))
                .toStdString());
    return *value;
}

} // namespace

ZvcfDocument read_zvcf_document(const json& data) {
    if (!data.is_object())
        throw ZvcfError("o conteúdo não é um objeto JSON");
    ZvcfDocument out;
    out.pages = read_pages(object_member(data, "pages", QStringLiteral("pages")));

    const json& parameters = object_member(data, "parameters", QStringLiteral("parameters"));

    const json& turbo = object_member(parameters, "Turbo", QStringLiteral("parameters/Turbo"));
    if (const json* alert = find_member(turbo, "Alert"))
        out.alert = number_of(*alert, QStringLiteral("parameters/Turbo/Alert"));
    out.zero_on = flag_member(turbo, "ZeroPowerOn", QStringLiteral("parameters/Turbo/ZeroPowerOn"));

    const json& shift = object_member(parameters, "Shift", QStringLiteral("parameters/Shift"));
    if (const json* thrs = find_member(shift, "ShiftLightThrs")) {
        const QString path = QStringLiteral("parameters/Shift/ShiftLightThrs");
        if (!thrs->is_number_integer())
            wrong_type(path);
        // The save writes a signed 64-bit number; keep to what it can write back.
        if (thrs->is_number_unsigned() &&
            thrs->get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            bad_value(path, QStringLiteral("é grande demais"));
        out.shift_text = QString::number(thrs->get<std::int64_t>());
    }
    out.blink = flag_member(shift, "BlinkMode", QStringLiteral("parameters/Shift/BlinkMode"));

    const json& oxygen = object_member(parameters, "Oxygen", QStringLiteral("parameters/Oxygen"));
    if (const json* lean = find_member(oxygen, "HallmeterLeanValue"))
        out.lean_text = QString::fromStdString(format_json_double(
            number_of(*lean, QStringLiteral("parameters/Oxygen/HallmeterLeanValue"))));
    if (const json* rich = find_member(oxygen, "HallmeterRichValue"))
        out.rich_text = QString::fromStdString(format_json_double(
            number_of(*rich, QStringLiteral("parameters/Oxygen/HallmeterRichValue"))));

    if (const json* flex = find_member(parameters, "FlexSensorType"))
        out.flex = truth_of(*flex, QStringLiteral("parameters/FlexSensorType"));
    if (const json* boost = find_member(parameters, "BoostSensorType")) {
        const QString path = QStringLiteral("parameters/BoostSensorType");
        if (!boost->is_number_integer())
            wrong_type(path);
        const bool in_range = boost->is_number_unsigned() ? boost->get<std::uint64_t>() <= 3
                                                          : boost->get<std::int64_t>() >= 0 &&
                                                                boost->get<std::int64_t>() <= 3;
        if (!in_range)
            bad_value(path, QStringLiteral("está fora do intervalo de 0 a 3"));
        out.boost = boost->get<int>();
    }
    return out;
}

json build_zvcf_data(const FormState& form, const PageCache& screens_cache, int page_qtd) {
    const double alert = decimal_field(form.turbo_press_alert, "Alerta pressão de turbo");
    const qint64 shift = whole_field(form.rpm_shiftlight, "RPM ShiftLight");
    const double lean = decimal_field(form.hallmeter_lean_value, "Hallmeter mistura pobre");
    const double rich = decimal_field(form.hallmeter_rich_value, "Hallmeter mistura rica");

    // The cache's indexes are unique: append the members rather than look
    // each name up in the members already there.
    json screens = json::object();
    auto& members = screens.get_ref<json::object_t&>();
    members.reserve(screens_cache.size());
    for (const auto& [index, record] : screens_cache)
        members.emplace_back(std::to_string(index), record.is_object() ? record : json::object());

    json pages = json::object();
    pages["page_qtd"] = page_qtd;
    pages["screens"] = std::move(screens);

    json turbo = json::object();
    turbo["Alert"] = alert;
    turbo["ZeroPowerOn"] = form.zero_peak_turbo;
    json shift_block = json::object();
    shift_block["ShiftLightThrs"] = static_cast<std::int64_t>(shift);
    shift_block["BlinkMode"] = form.blink_shiftlight;
    json oxygen = json::object();
    oxygen["HallmeterLeanValue"] = lean;
    oxygen["HallmeterRichValue"] = rich;

    json parameters = json::object();
    parameters["Turbo"] = std::move(turbo);
    parameters["Shift"] = std::move(shift_block);
    parameters["Oxygen"] = std::move(oxygen);
    parameters["FlexSensorType"] = form.flex_sensor_present ? 1 : 0;
    parameters["BoostSensorType"] = boost_sensor_type(form);

    json data = json::object();
    data["app"] = "ZorvexConnect";
    data["version"] = SW_VERSION;
    data["pages"] = std::move(pages);
    data["parameters"] = std::move(parameters);
    return data;
}
