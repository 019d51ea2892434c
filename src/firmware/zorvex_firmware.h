// The release check's pieces that stand apart from the window: the fetch of
// the versions document and the version numbers it compares.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

// A version as a sequence of numbers; std::vector's ordering is the one
// wanted: element by element, a proper prefix before the longer sequence.
using FirmwareVersion = std::vector<unsigned long long>;

// The version text can't be turned into a FirmwareVersion.
class VersionParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The versions document (any JSON value), or absent after writing the
// failure to the console.
std::optional<nlohmann::json> fetch_firmware_info();

// Lower-cases, drops every "v", splits at "." and keeps the all-digit parts.
// Throws VersionParseError for a number too large to hold.
FirmwareVersion parse_version(const QString& text);
// The same for a JSON value, which must be a string.
FirmwareVersion parse_version(const nlohmann::json& value);

// "(2, 3, 10)", "(2,)", "()".
QString format_version(const FirmwareVersion& version);
