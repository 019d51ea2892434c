// Exact JSON text for device messages and setup files. nlohmann's dump() has
// other separators and switches to exponent form too early, so both layouts
// are written here on one number and string formatter.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// {"a": 1, "b": [1, 2]}: ", " and ": ", nothing else, ASCII only.
std::string write_json_compact(const nlohmann::ordered_json& value);

// Two-space indented, `newline` between lines, no line ending after the last.
std::string write_json_indented(const nlohmann::ordered_json& value, std::string_view newline);

// Shortest round-trip digits; ".0" on whole values; exponent form (1e-05,
// 1.5e+16) only below 1e-4 or from 1e16 up. NaN and the infinities, which
// JSON can't spell, are written as null.
std::string format_json_double(double value);

// The quoted, escaped string (UTF-8 in, ASCII out). A byte that isn't part of
// well-formed UTF-8 is written as \ufffd.
std::string format_json_string(std::string_view utf8);

// Fixed-point with exactly two decimals from the exact value of the double,
// ties to even, independent of the locale: 0.125 -> "0.12", 2.675 -> "2.67".
std::string format_two_decimals(double value);
