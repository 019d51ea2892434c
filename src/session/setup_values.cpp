// The values of a setup compared item by item (see the header).
#include "session/setup_values.h"

#include "common/decimal_text.h"
#include "common/json_writer.h"
#include "files/setup_limits.h"
#include "files/zvcf_document.h"

#include <algorithm>

namespace {

// The pages a setup shows for a page count: as many as a file can hold.
std::size_t page_extent(int page_qtd) {
    // Clamped while still signed: a negative count cast directly would become a huge size for the
    // page list.
    return static_cast<std::size_t>(std::clamp(page_qtd, 0, SETUP_MAX_PAGES));
}

// Two texts of a number field: the same number, or where one side reads as
// none, the same text. `decimals`: compared at the two decimals the gauge's
// values show with.
bool same_number(const QString& a, const QString& b, bool decimals) {
    // An empty optional means the text doesn't read as a number. One such side is enough to fall
    // back to the texts, so an empty field equals another empty field but not "0".
    const std::optional<double> x = read_lenient_float(a);
    const std::optional<double> y = read_lenient_float(b);
    if (!x || !y)
        return a.trimmed() == b.trimmed();
    // Compared as formatted text, so digits that the gauge's values wouldn't show don't count:
    // 1.501 and 1.5 both become 1.50 and are the same.
    if (decimals)
        return format_two_decimals(*x) == format_two_decimals(*y);
    return *x == *y;
}

// Whole numbers only: " 2" and "02" are the same count, while "2.0" fails toInt and is compared as
// text, so it differs from "2".
bool same_count(const QString& a, const QString& b) {
    bool a_ok = false;
    bool b_ok = false;
    const int x = a.trimmed().toInt(&a_ok);
    const int y = b.trimmed().toInt(&b_ok);
    if (!a_ok || !b_ok)
        return a.trimmed() == b.trimmed();
    return x == y;
}

void show_boost_type(FormState& form, int type) {
    // Any type but 0 ticks the box, even one outside 1 to 3; such a type and 0 both return before
    // the options, which keep their former state. For 1 to 3 exactly one option ends up set.
    form.boost_sensor_present = type != 0;
    if (type < 1 || type > 3)
        return;
    form.boost_3bar_option = type == 1;
    form.boost_5bar_option = type == 2;
    form.boost_x300_option = type == 3;
}

} // namespace

// Reads each slot by its key in SLOT_KEYS order, so index k means the same slot in every PageSlots
// and two pages can be compared index by index.
PageSlots page_slots(const PageRecord& record) {
    PageSlots pids;
    for (std::size_t k = 0; k < SLOT_KEYS.size(); ++k)
        pids[k] = record_pid(record, SLOT_KEYS[k]);
    return pids;
}

bool ReadValues::any() const {
    return turbo || shift || oxygen || screen || flex || boost;
}

// turbo is tested before its alert is read, as the alert exists only inside a block that came.
bool ReadValues::complete() const {
    return turbo && turbo->alert && shift && oxygen && screen && flex && boost;
}

void ReadValues::take_later(const ReadValues& later) {
    if (later.turbo) {
        // A later block without an alert leaves the field as the one before
        // left it.
        const std::optional<QString> alert = turbo ? turbo->alert : std::nullopt;
        // The assignment replaces the whole block, so the earlier alert has to be copied out
        // before it. With 1.5 held and a later block that has no alert, zero_power_on is the later
        // one and the alert stays 1.5.
        turbo = later.turbo;
        if (!turbo->alert)
            turbo->alert = alert;
    }
    if (later.shift)
        shift = later.shift;
    if (later.oxygen)
        oxygen = later.oxygen;
    if (later.screen)
        screen = later.screen;
    if (later.flex)
        flex = later.flex;
    if (later.boost)
        boost = later.boost;
}

// `shown` is a copy that is changed and returned, so the caller's values stay as they were and can
// be compared with the result.
SetupValues with_read(SetupValues shown, const ReadValues& read) {
    FormState& form = shown.form;
    if (read.turbo) {
        if (read.turbo->alert)
            form.turbo_press_alert = *read.turbo->alert;
        form.zero_peak_turbo = read.turbo->zero_power_on;
    }
    if (read.shift) {
        form.rpm_shiftlight = read.shift->threshold;
        form.blink_shiftlight = read.shift->blink;
    }
    if (read.oxygen) {
        form.hallmeter_lean_value = read.oxygen->lean;
        form.hallmeter_rich_value = read.oxygen->rich;
    }
    if (read.screen) {
        shown.page_count = QString::number(read.screen->page_qtd);
        // Each page starts without PIDs, so nothing of the former pages shows through. Records are
        // then matched by position: a count of 3 with 2 records leaves page 2 empty, and records
        // beyond the count are ignored.
        shown.pages.assign(page_extent(read.screen->page_qtd), PageSlots{});
        for (std::size_t n = 0; n < shown.pages.size() && n < read.screen->pages.size(); ++n)
            shown.pages[n] = page_slots(read.screen->pages[n]);
    }
    if (read.flex)
        form.flex_sensor_present = read.flex->present;
    if (read.boost)
        show_boost_type(form, read.boost->type);
    return shown;
}

SetupValues with_file(SetupValues shown, const ZvcfDocument& file) {
    FormState& form = shown.form;
    form.turbo_press_alert = QString::fromStdString(format_two_decimals(file.alert));
    form.zero_peak_turbo = file.zero_on;
    form.rpm_shiftlight = file.shift_text;
    form.blink_shiftlight = file.blink;
    form.hallmeter_lean_value = file.lean_text;
    form.hallmeter_rich_value = file.rich_text;
    if (file.flex)
        form.flex_sensor_present = *file.flex;
    // The options are cleared here because show_boost_type returns early for type 0 and would
    // leave the old one selected. A Read goes straight to show_boost_type and so keeps it.
    if (file.boost) {
        // "No sensor" leaves no option selected.
        if (*file.boost == 0)
            form.boost_3bar_option = form.boost_5bar_option = form.boost_x300_option = false;
        show_boost_type(form, *file.boost);
    }
    shown.page_count = QString::number(file.pages.page_qtd);
    shown.pages.assign(page_extent(file.pages.page_qtd), PageSlots{});
    // Pages are looked up in the cache by number rather than taken by position, so a gap in the
    // cache becomes an empty page in its place.
    for (std::size_t n = 0; n < shown.pages.size(); ++n)
        shown.pages[n] = page_slots(page_record(file.pages.cache, static_cast<int>(n)));
    return shown;
}

std::vector<SetupDifference> setup_differences(const SetupValues& a, const SetupValues& b) {
    std::vector<SetupDifference> out;
    // Takes whether the values are the same, not whether they differ, and adds the item when they
    // aren't. The order of the calls below is therefore the order of the result.
    const auto differs = [&out](bool same, SetupItem item) {
        if (!same)
            out.push_back({item});
    };
    const FormState& x = a.form;
    const FormState& y = b.form;
    differs(same_number(x.turbo_press_alert, y.turbo_press_alert, true),
            SetupItem::TurboPressAlert);
    differs(x.zero_peak_turbo == y.zero_peak_turbo, SetupItem::ZeroPeakTurbo);
    differs(same_number(x.rpm_shiftlight, y.rpm_shiftlight, false), SetupItem::RpmShiftlight);
    differs(x.blink_shiftlight == y.blink_shiftlight, SetupItem::BlinkShiftlight);
    differs(same_number(x.hallmeter_lean_value, y.hallmeter_lean_value, true),
            SetupItem::HallmeterLeanValue);
    differs(same_number(x.hallmeter_rich_value, y.hallmeter_rich_value, true),
            SetupItem::HallmeterRichValue);
    differs(x.flex_sensor_present == y.flex_sensor_present, SetupItem::FlexSensor);
    // Compared through the type instead of flag by flag, so flags that differ but give the same
    // type are no difference.
    differs(boost_sensor_type(x) == boost_sensor_type(y), SetupItem::BoostSensor);
    differs(same_count(a.page_count, b.page_count), SetupItem::PageCount);
    // The shorter list sets the limit and keeps the indexing in range. With 2 pages against 3,
    // pages 0 and 1 are compared slot by slot, and page 2 shows up only as a differing PageCount.
    const std::size_t pages = std::min(a.pages.size(), b.pages.size());
    for (std::size_t page = 0; page < pages; ++page)
        for (std::size_t slot = 0; slot < SLOT_KEYS.size(); ++slot)
            if (a.pages[page][slot] != b.pages[page][slot])
                out.push_back({SetupItem::PageSlot, static_cast<int>(page), slot});
    return out;
}
