// A look at JSON text before it is parsed, skipping over strings: received
// lines and setup files are outside input, and nlohmann copies and compares
// trees recursively, looks each new key of an ordered object up among the
// earlier ones, and takes a NUL byte for the end of the input (accepting
// whatever came before it).
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct JsonTextFault {
    enum Kind { None, TooDeep, TooWide, Nul } kind = None;
    qsizetype at = -1; // 0-based byte where it was found
};

// The first of: nesting deeper than `max_depth`, an object of more than
// `max_members` members, a NUL byte outside a string.
JsonTextFault scan_json_text(const QByteArray& bytes, int max_depth, int max_members);

// What the gauge and the update host send: device messages are a few levels
// deep with about ten members per object, the versions document is flatter.
// Text beyond these is refused before it is parsed.
inline constexpr int MESSAGE_MAX_DEPTH = 64;
inline constexpr int MESSAGE_MAX_MEMBERS = 1024;

// Why `bytes` is refused by scan_json_text with these limits ("nesting deeper
// than 64 levels at byte 65"), or nothing when it may be parsed.
std::optional<QString> json_text_refusal(const QByteArray& bytes, int max_depth, int max_members);
