// Numbers typed into the form, read without a widget: the lenient readers of
// the device Save and the strict ones of a setup-file save (see the .cpp).
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <string_view>

// ASCII decimal notation: an optional sign; digits with at most one point and
// at least one digit; then optionally e or E, an optional sign and digits.
bool is_plain_decimal(std::string_view text);

// Lenient: blanks around the number, a comma counts as the point, and
// anything unreadable (a float too large for a double too) gives the default.
double lenient_float(const QString& text, double default_value = 0.0);
// Lenient whole numbers, clamped to the type's range (negative gives 0).
std::uint32_t lenient_uint32(const QString& text, std::uint32_t default_value = 0);
std::uint8_t lenient_uint8(const QString& text, std::uint8_t default_value = 0);
// The same lenient readings, with nothing where those give their default
// because the text can't be read (the empty text included).
std::optional<double> read_lenient_float(const QString& text);
std::optional<std::uint32_t> read_lenient_uint32(const QString& text);

// Strict: blanks around the number are allowed, nothing else is. A decimal
// number is an optional sign, digits with at most one point (a comma is not
// one) and at least one digit, and an optional exponent; it must be finite. A
// whole number is an optional sign and digits only (6500.0 is not one),
// within the 64-bit range the file can hold.
std::optional<double> parse_strict_decimal(const QString& text);
std::optional<qint64> parse_strict_whole(const QString& text);
