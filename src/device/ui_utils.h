// Form widgets to message values: lenient conversions, never failing. Only
// plain ASCII decimal notation is read (a comma counts as the point in float
// fields); anything else, and a float too large for a double, gives the
// default. A null widget gives the default too.
#pragma once

#include <cstdint>
#include <string_view>

class QLineEdit;
class QCheckBox;

double get_float_from_lineedit(const QLineEdit* lineedit, double default_value = 0.0);
std::uint32_t get_uint32_from_lineedit(const QLineEdit* lineedit,
                                       std::uint32_t default_value = 0);
std::uint8_t get_uint8_from_lineedit(const QLineEdit* lineedit, std::uint8_t default_value = 0);
int get_uint8_from_checkbox(const QCheckBox* checkbox);

// ASCII decimal notation: an optional sign; digits with at most one point and
// at least one digit; then optionally e or E, an optional sign and digits.
bool is_plain_decimal(std::string_view text);
