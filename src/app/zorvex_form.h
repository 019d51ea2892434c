// The parameter form's widgets as a value and back: what the device Save and
// the setup file are built from.
#pragma once

#include "device/form_state.h"

class Ui_MainWindow;

FormState read_form(const Ui_MainWindow& ui);
