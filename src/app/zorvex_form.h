// The parameter form's widgets as a value: what the device Save and the
// setup file are built from, and the setup on show as values to compare.
#pragma once

#include "device/form_state.h"

class Ui_MainWindow;

FormState read_form(const Ui_MainWindow& ui);

struct SetupValues;
class SetupDocument;

// The setup on show as values: the form, the page-count field, and the
// document's pages with the page on show as its selectors show it (what
// Configurar Parâmetros stores before it writes), unless a memory reset
// emptied them.
SetupValues shown_setup(Ui_MainWindow& ui, const SetupDocument& document);
