// Exact JSON text for device messages and setup files (see json_writer.h).
// The tree walk keeps its own stack, so a deeply nested record that came in
// from a file can't overflow the call stack while it is written out.
#include "common/json_writer.h"

#include "common/utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

void append_hex4(std::string& out, std::uint32_t unit) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\u";
    out += HEX[(unit >> 12) & 0xF];
    out += HEX[(unit >> 8) & 0xF];
    out += HEX[(unit >> 4) & 0xF];
    out += HEX[unit & 0xF];
}

// Decodes one UTF-8 sequence at `i`; an ill-formed byte yields U+FFFD and
// advances by one, so the output is always valid ASCII JSON.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
    const int len = utf8_sequence_length(s.data(), s.size(), i);
    const auto c = static_cast<unsigned char>(s[i]);
    if (len == 0) {
        ++i;
        return 0xFFFD;
    }
    if (len == 1) {
        ++i;
        return c;
    }
    std::uint32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(len);
    return cp;
}

void append_string(std::string& out, std::string_view utf8) {
    out += '"';
    for (std::size_t i = 0; i < utf8.size();) {
        const std::uint32_t cp = next_code_point(utf8, i);
        switch (cp) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (cp < 0x20 || cp == 0x7F) {
                append_hex4(out, cp);
            } else if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (cp < 0x10000) {
                append_hex4(out, cp);
            } else {
                const std::uint32_t v = cp - 0x10000;
                append_hex4(out, 0xD800 + (v >> 10));
                append_hex4(out, 0xDC00 + (v & 0x3FF));
            }
        }
    }
    out += '"';
}

template <class Int> void append_integer(std::string& out, Int v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Everything but arrays and objects.
void append_scalar(std::string& out, const Json& v) {
    switch (v.type()) {
    case Json::value_t::null:
        out += "null";
        break;
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
        append_integer(out, v.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        append_integer(out, v.get<std::uint64_t>());
        break;
    case Json::value_t::number_float:
        out += format_json_double(v.get<double>());
        break;
    case Json::value_t::string:
        append_string(out, v.get_ref<const std::string&>());
        break;
    case Json::value_t::binary: {
        // Never produced by parsing text; written as the array of its bytes.
        out += '[';
        bool first = true;
        for (const std::uint8_t b : v.get_binary()) {
            if (!first)
                out += ", ";
            first = false;
            append_integer(out, static_cast<unsigned>(b));
        }
        out += ']';
        break;
    }
    default:
        out += "null";
        break; // discarded
    }
}

// One open array or object on the walk's own stack.
struct Frame {
    const Json* node;
    Json::const_iterator it;
    bool first = true;
};

// `newline` empty: the compact layout; otherwise the indented one.
std::string write_tree(const Json& root, std::string_view newline, bool indented) {
    std::string out;
    const auto line_break = [&](std::size_t depth) {
        if (!indented)
            return;
        out += newline;
        out.append(depth * 2, ' ');
    };
    const auto open = [&](std::vector<Frame>& stack, const Json& v) {
        if (v.is_structured() && !v.empty()) {
            out += v.is_object() ? '{' : '[';
            stack.push_back(Frame{&v, v.cbegin()});
        } else if (v.is_object()) {
            out += "{}";
        } else if (v.is_array()) {
            out += "[]";
        } else {
            append_scalar(out, v);
        }
    };

    std::vector<Frame> stack;
    open(stack, root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.it == top.node->cend()) {
            const bool object = top.node->is_object();
            stack.pop_back();
            line_break(stack.size());
            out += object ? '}' : ']';
            continue;
        }
        if (!top.first)
            out += indented ? "," : ", ";
        top.first = false;
        line_break(stack.size());
        const auto it = top.it++;
        if (top.node->is_object()) {
            append_string(out, it.key());
            out += ": ";
        }
        open(stack, *it); // may invalidate `top`
    }
    return out;
}

} // namespace

std::string write_json_compact(const nlohmann::ordered_json& value) {
    return write_tree(value, {}, false);
}

std::string write_json_indented(const nlohmann::ordered_json& value, std::string_view newline) {
    return write_tree(value, newline, true);
}

std::string format_json_double(double value) {
    // JSON has no spelling for them; the parser never produces them.
    if (!std::isfinite(value))
        return "null";

    // Shortest round-trip digits, then laid out by the decimal exponent.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));

    std::string out;
    if (!s.empty() && s.front() == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    const std::size_t e = s.find('e');
    std::string digits;
    for (const char c : s.substr(0, e))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::string_view exp_text = s.substr(e + 1);
    if (!exp_text.empty() && exp_text.front() == '+')
        exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    if (exponent < -4 || exponent >= 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10)
            out += '0';
        append_integer(out, magnitude);
    } else if (exponent >= 0) {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, whole);
            out += '.';
            out.append(digits, whole);
        }
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

std::string format_json_string(std::string_view utf8) {
    std::string out;
    append_string(out, utf8);
    return out;
}

std::string format_two_decimals(double value) {
    // to_chars with a precision rounds the exact binary value, ties to even,
    // and never looks at the locale. 1e308 needs 309 digits before the point.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    if (r.ec != std::errc{})
        return {};
    return std::string(buf, r.ptr);
}
