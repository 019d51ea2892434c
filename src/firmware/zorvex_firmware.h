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

// What the release check offers: "LatestVersion" as the document writes it,
// and "DownloadUrl" (empty when missing or no text).
struct ReleaseOffer {
    QString latest_text;
    QString download_url;
};

// Steps 2 to 9 of the release check on a fetched document: model, current
// version from the firmware label's text, both versions parsed and compared,
// each console line written. The offer when the gauge is behind, else absent.
std::optional<ReleaseOffer> evaluate_release(const nlohmann::json& info, const QString& label_text);

// A short description of a JSON value for a console line: the value itself
// for null, booleans and numbers, its kind and size for texts, lists and
// objects (a document may hold a value of any size there).
QString describe_json_value(const nlohmann::json& value);

// Lower-cases, drops every "v", splits at "." and keeps the all-digit parts.
// Throws VersionParseError for a number too large to hold.
FirmwareVersion parse_version(const QString& text);
// The same for a JSON value, which must be a string.
FirmwareVersion parse_version(const nlohmann::json& value);

// "(2, 3, 10)", "(2,)", "()".
QString format_version(const FirmwareVersion& version);
