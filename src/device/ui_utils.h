// Form widgets to message values: lenient conversions, never failing. Only
// plain ASCII decimal notation is read (a comma counts as the point in float
// fields); anything else, and a float too large for a double, gives the
// default. A null widget gives the default too.
#pragma once

#include <cstdint>

class QLineEdit;
class QCheckBox;

double get_float_from_lineedit(const QLineEdit* lineedit, double default_value = 0.0);
std::uint32_t get_uint32_from_lineedit(const QLineEdit* lineedit,
                                       std::uint32_t default_value = 0);
std::uint8_t get_uint8_from_lineedit(const QLineEdit* lineedit, std::uint8_t default_value = 0);
int get_uint8_from_checkbox(const QCheckBox* checkbox);
