#include "ui_utils.h"

double get_float_from_lineedit(const QLineEdit*, double d) { return d; }
std::uint32_t get_uint32_from_lineedit(const QLineEdit*, std::uint32_t d) { return d; }
std::uint8_t get_uint8_from_lineedit(const QLineEdit*, std::uint8_t d) { return d; }
int get_uint8_from_checkbox(const QCheckBox*) { return 0; }
