// The parameter form's raw state, as a value: the field texts as typed and
// the boxes and options as set. The window reads it from its widgets; the
// device Save and the setup file are both built from it, without a widget.
#pragma once

#include <QString>

struct FormState {
    QString turbo_press_alert; // "Alerta pressão de turbo"
    bool zero_peak_turbo = false;
    QString rpm_shiftlight; // "RPM ShiftLight"
    bool blink_shiftlight = false;
    QString hallmeter_lean_value; // "Hallmeter mistura pobre"
    QString hallmeter_rich_value; // "Hallmeter mistura rica"
    bool flex_sensor_present = false;
    bool boost_sensor_present = false;
    bool boost_3bar_option = false;
    bool boost_5bar_option = false;
    bool boost_x300_option = false;
};

// The boost sensor type as a number (0 none, 1 3 bar, 2 5 bar, 3 X300). The
// two readers of the form differ on purpose, and sit side by side so that
// they stay different:
//  - the device Save asks the "sensor present" box first: an option left
//    selected under an unticked box is no sensor for the gauge;
//  - the setup file keeps the selected option alone, whatever the box, so a
//    file holds the user's choice of sensor even while it is switched off.
int device_boost_type(const FormState& form);
int file_boost_type(const FormState& form);
