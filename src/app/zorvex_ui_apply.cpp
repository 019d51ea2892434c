// Received blocks into the parameter form. Values go in through the widgets'
// ordinary setters so that their change signals fire as for typing (the
// unsaved mark and the flex handler rely on it); only the boost box is set
// with its signals blocked, since its options are set here directly.
#include "app/zorvex_ui_apply.h"

#include "app/texts.h"
#include "ui_zorvex_connect.h"

#include <QSignalBlocker>

void show_turbo(Ui_MainWindow& ui, const TurboBlock& block) {
    if (block.alert)
        ui.lineEdit_TurboPressAlert->setText(*block.alert);
    ui.checkBox_ZeroPeakTurbo->setChecked(block.zero_power_on);
}

void show_shift(Ui_MainWindow& ui, const ShiftBlock& block) {
    ui.lineEdit_RpmShiftlight->setText(block.threshold);
    ui.checkBox_BlinkShiftlight->setChecked(block.blink);
}

void show_oxygen(Ui_MainWindow& ui, const OxygenBlock& block) {
    ui.lineEdit_HallmeterLeanValue->setText(block.lean);
    ui.lineEdit_HallmeterRichValue->setText(block.rich);
}

void show_flex(Ui_MainWindow& ui, const FlexBlock& block) {
    ui.checkBox_FlexSensorPresent->setChecked(block.present);
}

void show_boost(Ui_MainWindow& ui, const BoostBlock& block) {
    const bool present = block.type != 0;
    {
        const QSignalBlocker blocker(ui.checkBox_BoostSensorPresent);
        ui.checkBox_BoostSensorPresent->setChecked(present);
    }
    set_boost_ui_enabled(ui, present);
    if (block.type == 1)
        ui.radioButton_Boost3barOption->setChecked(true);
    else if (block.type == 2)
        ui.radioButton_Boost5barOption->setChecked(true);
    else if (block.type == 3)
        ui.radioButton_BoostX300Option->setChecked(true);
}

void show_device(Ui_MainWindow& ui, const DeviceBlock& block) {
    ui.label_FirmwareVersion->setText(texts::DEVICE_SOFTWARE_PREFIX + block.soft_version);
    ui.label_SerialNumber->setText(texts::DEVICE_SERIAL_PREFIX + block.chip_serial);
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
