// The device messages the configurator builds: the Read request and the Save
// command assembled from the parameter form and the page cache.
#include "device/zorvex_params.h"

#include "common/decimal_text.h"
#include "common/json_writer.h"

#include <utility>

namespace {
using Json = nlohmann::ordered_json;
} // namespace

QString build_read_parameters() {
    // Each empty object asks for one block, under the same names that `apply_message` looks up in
    // the answer.
    return QStringLiteral(
        "{\"Type\": \"Read\", \"TurboParameters\": {}, \"ShiftParameters\": {}, "
        "\"OxygenParameters\": {}, \"ScreenParameters\": {}, \"FlexSensorType\": {}, "
        "\"BoostSensorType\": {}, \"DeviceParameters\": {}, \"PIDsAvailables\": {}}\n");
}

std::vector<UnreadableField> unreadable_save_fields(const FormState& form) {
    std::vector<UnreadableField> unreadable;
    if (!read_lenient_uint32(form.rpm_shiftlight))
        unreadable.push_back({SaveField::RpmShiftlight, form.rpm_shiftlight});
    // The pairs refer to the texts inside `form`; a text is copied only when its field is listed.
    // Their order follows SaveField, so the result comes out in the window's order.
    const std::pair<SaveField, const QString&> decimals[] = {
        {SaveField::TurboPressAlert, form.turbo_press_alert},
        {SaveField::HallmeterRichValue, form.hallmeter_rich_value},
        {SaveField::HallmeterLeanValue, form.hallmeter_lean_value}};
    for (const auto& [field, text] : decimals)
        if (!read_lenient_float(text))
            unreadable.push_back({field, text});
    return unreadable;
}

QString build_save_parameters(const FormState& form, const PageCache& screens_cache, int page_qtd) {
    const int boost = boost_sensor_type(form);

    Json turbo = Json::object();
    turbo["Alert"] = lenient_float(form.turbo_press_alert);
    // Flags go out as the numbers 1 and 0, not as JSON true and false.
    turbo["ZeroPowerOn"] = form.zero_peak_turbo ? 1 : 0;

    Json shift = Json::object();
    shift["ShiftLightThrs"] = lenient_uint32(form.rpm_shiftlight);
    shift["BlinkMode"] = form.blink_shiftlight ? 1 : 0;

    Json oxygen = Json::object();
    oxygen["HallmeterLeanValue"] = lenient_float(form.hallmeter_lean_value);
    oxygen["HallmeterRichValue"] = lenient_float(form.hallmeter_rich_value);

    Json pages = Json::array();
    // Runs over the count, not over the cache: with `page_qtd` 3 and only pages 0 and 2 cached,
    // entries 0, 1 and 2 go out and page 1 has empty PIDs. Cached pages from 3 up are left out.
    for (int k = 0; k < page_qtd; ++k) {
        Json entry = Json::object();
        // The list has no gaps, so an entry's position equals its "Page" number; the read handler
        // names pages by position alone.
        entry["Page"] = k;
        const auto found = screens_cache.find(k);
        // The record is copied, so the cache stays as it was after a Save is built.
        entry["PIDs"] = found != screens_cache.end() ? found->second : Json::object();
        pages.push_back(std::move(entry));
    }
    Json screen = Json::object();
    screen["PageQtd"] = page_qtd;
    screen["ScreensPIDs"] = std::move(pages);

    Json flex = Json::object();
    flex["FlexType"] = form.flex_sensor_present ? 1 : 0;

    Json boost_block = Json::object();
    boost_block["BoostType"] = boost;

    // ordered_json keeps insertion order, so the members are written in the order assigned here,
    // "Type" first. The blocks are moved in, and the locals must not be read afterwards.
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
