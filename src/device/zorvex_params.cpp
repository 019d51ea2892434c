// The device messages the configurator builds: the Read request and the Save
// command assembled from the parameter form and the page cache.
#include "zorvex_params.h"

#include "device/json_writer.h"
#include "device/ui_utils.h"
#include "ui_zorvex_connect.h"

namespace {

using Json = nlohmann::ordered_json;

int boost_type(const Ui_MainWindow& ui) {
    if (!ui.checkBox_BoostSensorPresent->isChecked())
        return 0;
    if (ui.radioButton_Boost3barOption->isChecked())
        return 1;
    if (ui.radioButton_Boost5barOption->isChecked())
        return 2;
    if (ui.radioButton_BoostX300Option->isChecked())
        return 3;
    return 0;
}

} // namespace

QString build_read_parameters() {
    return QStringLiteral(
        "{\"Type\": \"Read\", \"TurboParameters\": {}, \"ShiftParameters\": {}, "
        "\"OxygenParameters\": {}, \"ScreenParameters\": {}, \"FlexSensorType\": {}, "
        "\"BoostSensorType\": {}, \"DeviceParameters\": {}, \"PIDsAvailables\": {}}\n");
}

QString build_save_parameters(Ui_MainWindow& ui, const PageCache& screens_cache, int page_qtd) {
    const int boost = boost_type(ui);

    Json turbo = Json::object();
    turbo["Alert"] = get_float_from_lineedit(ui.lineEdit_TurboPressAlert);
    turbo["ZeroPowerOn"] = get_uint8_from_checkbox(ui.checkBox_ZeroPeakTurbo);

    Json shift = Json::object();
    shift["ShiftLightThrs"] = get_uint32_from_lineedit(ui.lineEdit_RpmShiftlight);
    shift["BlinkMode"] = get_uint8_from_checkbox(ui.checkBox_BlinkShiftlight);

    Json oxygen = Json::object();
    oxygen["HallmeterLeanValue"] = get_float_from_lineedit(ui.lineEdit_HallmeterLeanValue);
    oxygen["HallmeterRichValue"] = get_float_from_lineedit(ui.lineEdit_HallmeterRichValue);

    Json pages = Json::array();
    for (int k = 0; k < page_qtd; ++k) {
        Json entry = Json::object();
        entry["Page"] = k;
        const auto found = screens_cache.find(k);
        entry["PIDs"] = found != screens_cache.end() ? found->second : Json::object();
        pages.push_back(std::move(entry));
    }
    Json screen = Json::object();
    screen["PageQtd"] = page_qtd;
    screen["ScreensPIDs"] = std::move(pages);

    Json flex = Json::object();
    flex["FlexType"] = get_uint8_from_checkbox(ui.checkBox_FlexSensorPresent);

    Json boost_block = Json::object();
    boost_block["BoostType"] = boost;

    Json message = Json::object();
    message["Type"] = "Save";
    message["TurboParameters"] = std::move(turbo);
    message["ShiftParameters"] = std::move(shift);
    message["OxygenParameters"] = std::move(oxygen);
    message["ScreenParameters"] = std::move(screen);
    message["FlexSensorType"] = std::move(flex);
    message["BoostSensorType"] = std::move(boost_block);

    // The writer's output is pure ASCII.
    return QString::fromStdString(write_json_compact(message) + "\n");
}
