/*
 * Takes values out of the window's widgets without changing any of them. The parameter fields are
 * copied as raw text and flags, with no parsing or range check. The wider snapshot adds the
 * page-count text and the document's cached pages, then lays the selectors' choices over the page
 * on show, so choices not stored yet are included.
 */
#include "app/zorvex_form.h"

#include "app/zorvex_pid_ui.h"
#include "files/setup_limits.h"
#include "session/setup_document.h"
#include "session/setup_values.h"
#include "ui_zorvex_connect.h"

#include <algorithm>

FormState read_form(const Ui_MainWindow& ui) {
    FormState form;
    form.turbo_press_alert = ui.lineEdit_TurboPressAlert->text();
    form.zero_peak_turbo = ui.checkBox_ZeroPeakTurbo->isChecked();
    form.rpm_shiftlight = ui.lineEdit_RpmShiftlight->text();
    form.blink_shiftlight = ui.checkBox_BlinkShiftlight->isChecked();
    form.hallmeter_lean_value = ui.lineEdit_HallmeterLeanValue->text();
    form.hallmeter_rich_value = ui.lineEdit_HallmeterRichValue->text();
    form.flex_sensor_present = ui.checkBox_FlexSensorPresent->isChecked();
    form.boost_sensor_present = ui.checkBox_BoostSensorPresent->isChecked();
    form.boost_3bar_option = ui.radioButton_Boost3barOption->isChecked();
    form.boost_5bar_option = ui.radioButton_Boost5barOption->isChecked();
    form.boost_x300_option = ui.radioButton_BoostX300Option->isChecked();
    return form;
}

SetupValues shown_setup(Ui_MainWindow& ui, const SetupDocument& document) {
    SetupValues values;
    values.form = read_form(ui);
    values.page_count = ui.lineEdit_PagesNumber->text();
    // Bounded before the cast: a negative count gives no pages rather than a huge size, and one
    // above SETUP_MAX_PAGES is cut to it.
    values.pages.resize(
        static_cast<std::size_t>(std::clamp(document.page_qtd, 0, SETUP_MAX_PAGES)));
    for (std::size_t n = 0; n < values.pages.size(); ++n)
        values.pages[n] = page_slots(page_record(document.screens_cache, static_cast<int>(n)));
    const auto combos = slot_combos(ui);
    // Emptied selectors have no PIDs to give. Copying them would blank the page on show, so its
    // cached record stands instead.
    const bool listed = std::any_of(combos.begin(), combos.end(),
                                    [](const QComboBox* c) { return c->count() > 0; });
    const auto page = static_cast<std::size_t>(document.current_page);
    if (listed && document.current_page >= 0 && page < values.pages.size())
        for (std::size_t k = 0; k < combos.size(); ++k)
            values.pages[page][k] = current_pid(combos[k]);
    return values;
}
