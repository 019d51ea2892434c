// Received blocks into the parameter form. Values go in through the widgets'
// ordinary setters so that their change signals fire as for typing (the
// unsaved mark and the flex handler rely on it); only the boost box is set
// with its signals blocked, since its options are set here directly.
#include "zorvex_ui_apply.h"

#include "device/json_writer.h"
#include "ui_zorvex_connect.h"

#include <QSignalBlocker>

#include <optional>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

QString quoted(const char* name) { return QStringLiteral("\"%1\"").arg(QLatin1String(name)); }

[[noreturn]] void wrong_kind(const char* block, const char* member, const char* expected) {
    throw BlockError(QStringLiteral("%1 de %2 não é %3")
                         .arg(quoted(member), quoted(block), QString::fromUtf8(expected))
                         .toStdString());
}

const Json& object_block(const Json& block, const char* name) {
    if (!block.is_object())
        throw BlockError(
            QStringLiteral("o bloco %1 não é um objeto").arg(quoted(name)).toStdString());
    return block;
}

// The member, or null when it is missing.
const Json& member(const Json& block, const char* key) {
    static const Json null_value;
    const auto it = block.find(key);
    return it == block.end() ? null_value : *it;
}

// JSON numbers only: true and false are not numbers here.
bool is_json_number(const Json& v) { return v.is_number(); }

// A number with two decimals, or absent for null; wrong kind otherwise.
std::optional<QString> two_decimals_of(const Json& v, const char* block, const char* key) {
    if (v.is_null())
        return std::nullopt;
    if (!is_json_number(v))
        wrong_kind(block, key, "um número");
    return QString::fromStdString(format_two_decimals(v.get<double>()));
}

// A text member, or absent for null; wrong kind otherwise.
std::optional<QString> text_of(const Json& v, const char* block, const char* key) {
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        wrong_kind(block, key, "um texto");
    return QString::fromStdString(v.get<std::string>());
}

// "The value's text": integers in decimal, texts unchanged, anything else in
// its JSON form.
QString value_text(const Json& v) {
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(write_json_compact(v));
}

} // namespace

bool json_truth(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    default: return true;
    }
}

void apply_turbo(Ui_MainWindow& ui, const Json& block) {
    const Json& b = object_block(block, "TurboParameters");
    const std::optional<QString> alert = two_decimals_of(member(b, "Alert"), "TurboParameters", "Alert");
    const bool zero = json_truth(member(b, "ZeroPowerOn"));
    if (alert)
        ui.lineEdit_TurboPressAlert->setText(*alert);
    ui.checkBox_ZeroPeakTurbo->setChecked(zero);
}

void apply_shift(Ui_MainWindow& ui, const Json& block) {
    const Json& b = object_block(block, "ShiftParameters");
    const Json& thrs = member(b, "ShiftLightThrs");
    ui.lineEdit_RpmShiftlight->setText(thrs.is_null() ? QString() : value_text(thrs));
    ui.checkBox_BlinkShiftlight->setChecked(json_truth(member(b, "BlinkMode")));
}

void apply_oxygen(Ui_MainWindow& ui, const Json& block) {
    const Json& b = object_block(block, "OxygenParameters");
    const std::optional<QString> lean =
        two_decimals_of(member(b, "HallmeterLeanValue"), "OxygenParameters", "HallmeterLeanValue");
    const std::optional<QString> rich =
        two_decimals_of(member(b, "HallmeterRichValue"), "OxygenParameters", "HallmeterRichValue");
    ui.lineEdit_HallmeterLeanValue->setText(lean.value_or(QString()));
    ui.lineEdit_HallmeterRichValue->setText(rich.value_or(QString()));
}

void apply_flex(Ui_MainWindow& ui, const Json& block) {
    const Json& b = object_block(block, "FlexSensorType");
    ui.checkBox_FlexSensorPresent->setChecked(json_truth(member(b, "FlexType")));
}

void apply_boost(Ui_MainWindow& ui, const Json& block) {
    const Json& b = object_block(block, "BoostSensorType");
    const Json& t = member(b, "BoostType");
    if (!t.is_null() && !is_json_number(t))
        wrong_kind("BoostSensorType", "BoostType", "um número");
    // Compared by value, so 2.0 counts as 2; anything but 1, 2, 3 is "none".
    int type = 0;
    if (!t.is_null()) {
        const double v = t.get<double>();
        type = (v == 1.0) ? 1 : (v == 2.0) ? 2 : (v == 3.0) ? 3 : 0;
    }
    const bool present = type != 0;
    {
        const QSignalBlocker blocker(ui.checkBox_BoostSensorPresent);
        ui.checkBox_BoostSensorPresent->setChecked(present);
    }
    set_boost_ui_enabled(ui, present);
    if (type == 1)
        ui.radioButton_Boost3barOption->setChecked(true);
    else if (type == 2)
        ui.radioButton_Boost5barOption->setChecked(true);
    else if (type == 3)
        ui.radioButton_BoostX300Option->setChecked(true);
}

void apply_device(Ui_MainWindow& ui, const Json& block) {
    const Json& b = object_block(block, "DeviceParameters");
    const std::optional<QString> version = text_of(member(b, "SoftVersion"), "DeviceParameters", "SoftVersion");
    const std::optional<QString> serial = text_of(member(b, "ChipSerial"), "DeviceParameters", "ChipSerial");
    ui.label_FirmwareVersion->setText(QStringLiteral("Software do aparelho: ") + version.value_or(QString()));
    ui.label_SerialNumber->setText(QStringLiteral("Número de série: ") + serial.value_or(QString()));
}

void set_boost_ui_enabled(Ui_MainWindow& ui, bool enabled) {
    QRadioButton* const options[] = {ui.radioButton_Boost3barOption, ui.radioButton_Boost5barOption,
                                     ui.radioButton_BoostX300Option};
    for (QRadioButton* option : options)
        option->setEnabled(enabled);
    // Auto-exclusive: the selected option can't be unchecked, so it stays
    // selected (and shows again once the options are enabled).
    if (!enabled)
        for (QRadioButton* option : options)
            option->setChecked(false);
}
