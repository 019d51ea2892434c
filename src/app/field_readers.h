// Form widgets to message values: the lenient readers of common/decimal_text
// on a widget's text. A null widget gives the default.
#pragma once

#include <cstdint>

class QLineEdit;
class QCheckBox;

double get_float_from_lineedit(const QLineEdit* lineedit, double default_value = 0.0);
std::uint32_t get_uint32_from_lineedit(const QLineEdit* lineedit, std::uint32_t default_value = 0);
std::uint8_t get_uint8_from_lineedit(const QLineEdit* lineedit, std::uint8_t default_value = 0);
int get_uint8_from_checkbox(const QCheckBox* checkbox);
