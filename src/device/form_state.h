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

// The boost sensor type as a number (0 none, 1 3 bar, 2 5 bar, 3 X300), as
// the device Save and the setup file both write it: the "sensor present" box
// first, so that an option left selected under an unticked box is no sensor
// (a file that kept the option would come back with the box ticked).
int boost_sensor_type(const FormState& form);
