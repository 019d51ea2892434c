/*
 * Copies the parameter form's widgets into one plain value, so later edits in the window don't
 * change a state already read.
 */
#include "app/zorvex_form.h"

#include "ui_zorvex_connect.h"

// Texts are taken as typed, without parsing or range checks, so an empty or non-numeric field
// reaches the caller unchanged.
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
