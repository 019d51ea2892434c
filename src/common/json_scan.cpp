// Pre-parse scan of JSON text (see json_scan.h).
#include "common/json_scan.h"

#include <vector>

// One pass with no recursion, so deep input costs only one stack entry per open container.
// Brackets aren't matched by kind and grammar isn't checked.
JsonTextFault scan_json_text(const QByteArray& bytes, int max_depth, int max_members) {
    bool in_string = false;
    bool escaped = false;
    // Per open container: its member count, or -1 for an array.
    std::vector<int> members;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Members are counted by commas, hence the start at 1: with a limit of 1024, the
            // 1024th comma makes 1025 and is refused. An empty object also counts as 1.
            members.push_back(c == '{' ? 1 : -1);
            if (static_cast<int>(members.size()) > max_depth)
                return {JsonTextFault::TooDeep, i};
        } else if (c == ']' || c == '}') {
            // A stray closer is ignored, since pop_back on an empty vector is undefined.
            if (!members.empty())
                members.pop_back();
        } else if (c == ',') {
            // The sign test comes before the increment, so an array's -1 never changes and arrays
            // may have any length.
            if (!members.empty() && members.back() >= 0 && ++members.back() > max_members)
                return {JsonTextFault::TooWide, i};
        } else if (c == '\0') {
            return {JsonTextFault::Nul, i};
        }
    }
    return {};
}

std::optional<QString> json_text_refusal(const QByteArray& bytes, int max_depth, int max_members) {
    const JsonTextFault fault = scan_json_text(bytes, max_depth, max_members);
    switch (fault.kind) {
    case JsonTextFault::TooDeep:
        return QStringLiteral("nesting deeper than %1 levels at byte %2")
            .arg(max_depth)
            .arg(fault.at + 1);
    case JsonTextFault::TooWide:
        return QStringLiteral("object of more than %1 members at byte %2")
            .arg(max_members)
            .arg(fault.at + 1);
    case JsonTextFault::Nul:
        return QStringLiteral("NUL byte at byte %1").arg(fault.at + 1);
    case JsonTextFault::None:
        break;
    }
    return std::nullopt;
}
