// Setup files (.zvcf): the exact text layout, written without ever leaving a
// half-written file behind, and read back with every check that outside
// input needs before anything of it reaches the window.
#pragma once

#include "files/setup_limits.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

// Every failure to read, parse, convert or write a setup file. The message is
// a short Portuguese reason, fit to be shown to the user after the file name.
class ZvcfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Line ending of a written setup file: the platform's text line ending.
#ifdef Q_OS_WIN
inline constexpr const char* ZVCF_NEWLINE = "\r\n";
#else
inline constexpr const char* ZVCF_NEWLINE = "\n";
#endif

// The file's limits, shared with the page cache (see setup_limits.h).
inline constexpr qint64 ZVCF_MAX_FILE_SIZE = SETUP_MAX_FILE_SIZE;
inline constexpr int ZVCF_MAX_DEPTH = SETUP_MAX_DEPTH;
inline constexpr int ZVCF_MAX_MEMBERS = SETUP_MAX_MEMBERS;

// The file text for `data`: two-space indented, ZVCF_NEWLINE between lines,
// none after the closing brace.
std::string zvcf_text(const nlohmann::ordered_json& data);

// Writes `data` to `path`, replacing any existing file. The text is built
// and checked against what Open accepts before the file is touched, and goes
// through a temporary file renamed over the old one, so any failure leaves the
// old file whole. A writable file in a folder where no temporary file can be
// made is rewritten in place instead; a failure there puts the old text back
// where it can, and the error says whether it did. Throws ZvcfError.
void save_zvcf(const QString& path, const nlohmann::ordered_json& data);

// Reads `path` as strict UTF-8 (no byte-order mark) and parses it as JSON;
// anything but a regular file is refused before it is read.
// Returns the value whatever its kind; checking its members is the caller's
// business. Throws ZvcfError.
nlohmann::ordered_json load_zvcf(const QString& path);

// The parse behind load_zvcf, on bytes already read (same checks, same errors).
nlohmann::ordered_json parse_zvcf(const QByteArray& bytes);
