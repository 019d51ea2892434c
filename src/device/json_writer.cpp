/*
 * Defines the five functions of the included header; each ignores its argument and returns an
 * empty string.
 */
#include "json_writer.h"

std::string write_json_compact(const nlohmann::ordered_json&) { return {}; }
std::string write_json_indented(const nlohmann::ordered_json&, std::string_view) { return {}; }
std::string format_json_double(double) { return {}; }
std::string format_json_string(std::string_view) { return {}; }
std::string format_two_decimals(double) { return {}; }
