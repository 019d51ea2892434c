// Clears the parameter form when the link closes and for a new setup. The
// page cache, the page count, the page label and the supported-PID set are
// not part of the form and keep their values.
#include "app/zorvex_ui_reset.h"

#include "ui_zorvex_connect.h"

void reset_ui(Ui_MainWindow& ui) {
    for (QLineEdit* field :
         {ui.lineEdit_TurboPressAlert, ui.lineEdit_RpmShiftlight, ui.lineEdit_HallmeterLeanValue,
          ui.lineEdit_HallmeterRichValue, ui.lineEdit_PagesNumber})
        // setText, not clear(): an emptied field doesn't count as typed in,
        // so the end of an edit doesn't take the empty page count for one.
        field->setText(QString());
    for (QCheckBox* box : {ui.checkBox_ZeroPeakTurbo, ui.checkBox_BlinkShiftlight,
                           ui.checkBox_FlexSensorPresent, ui.checkBox_BoostSensorPresent})
        box->setChecked(false);
    // Auto-exclusive options: a selected one stays selected.
    const auto options = {ui.radioButton_Boost3barOption, ui.radioButton_Boost5barOption,
                          ui.radioButton_BoostX300Option};
    for (QRadioButton* option : options)
        option->setChecked(false);
    for (QRadioButton* option : options)
        option->setEnabled(false);
    for (QComboBox* combo : {static_cast<QComboBox*>(ui.comboBox_ExternArc),
                             static_cast<QComboBox*>(ui.comboBox_MainQuadrant),
                             static_cast<QComboBox*>(ui.comboBox_LeftSuperiorQuadrant),
                             static_cast<QComboBox*>(ui.comboBox_LeftInferiorQuadrant),
                             static_cast<QComboBox*>(ui.comboBox_RightSuperiorQuadrant),
                             static_cast<QComboBox*>(ui.comboBox_RightInferiorQuadrant)})
        combo->setCurrentIndex(-1);
    ui.label_FirmwareVersion->clear();
    ui.label_SerialNumber->clear();
}
