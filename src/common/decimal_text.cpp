// Numbers typed into the form. Two readings: the lenient one of the device
// Save never fails (text that can't be read gives the caller's default, so a
// Save always goes out) and reads a comma as the point; the strict one of a
// setup-file save refuses anything but a number. Only plain ASCII decimal
// notation is read, independent of the locale; other digit scripts, digit
// grouping and the words for infinity or not-a-number count as unreadable.
#include "common/decimal_text.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether a text that from_chars found out of range is too large (rather
// than too small): the decimal exponent of its first significant digit plus
// its written exponent is above zero.
bool magnitude_above_one(const std::string& s) {
    const std::size_t start = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    const std::size_t e = s.find_first_of("eE");
    const std::string_view mantissa(s.data() + start,
                                    (e == std::string::npos ? s.size() : e) - start);
    const std::size_t point = mantissa.find('.');
    const long long int_digits =
        static_cast<long long>(point == std::string_view::npos ? mantissa.size() : point);
    long long index = 0;
    long long first = 0;
    bool found = false;
    for (const char c : mantissa) {
        if (c == '.')
            continue;
        if (c != '0') {
            first = int_digits - 1 - index;
            found = true;
            break;
        }
        ++index;
    }
    if (!found)
        return false;
    long long exponent = 0;
    if (e != std::string::npos) {
        std::string_view ex(s.data() + e + 1, s.size() - e - 1);
        bool negative = false;
        if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) {
            negative = ex[0] == '-';
            ex.remove_prefix(1);
        }
        // Saturates: only the sign of the sum matters.
        for (const char c : ex)
            if (exponent < 1000000000LL)
                exponent = exponent * 10 + (c - '0');
        if (negative)
            exponent = -exponent;
    }
    return first + exponent > 0;
}

// A decimal integer with an optional sign, clamped to 0..upper; nothing when
// the text isn't one.
std::optional<std::uint32_t> read_clamped(const QString& text, std::uint32_t upper) {
    const std::string s = text.trimmed().toStdString();
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size())
        return std::nullopt;
    for (std::size_t k = i; k < s.size(); ++k)
        if (!is_digit(s[k]))
            return std::nullopt;
    while (i + 1 < s.size() && s[i] == '0')
        ++i;
    const std::string_view digits(s.data() + i, s.size() - i);
    if (negative)
        return 0;
    if (digits.size() > 10)
        return upper;
    unsigned long long value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value > upper ? upper : static_cast<std::uint32_t>(value);
}

// The trimmed text as ASCII, or nothing when any other character remains.
std::optional<std::string> ascii_trimmed(const QString& text) {
    const QString trimmed = text.trimmed();
    std::string out;
    out.reserve(static_cast<std::size_t>(trimmed.size()));
    for (const QChar ch : trimmed) {
        if (ch.unicode() >= 0x80)
            return std::nullopt;
        out.push_back(static_cast<char>(ch.unicode()));
    }
    return out;
}

} // namespace

bool is_plain_decimal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i]))
            ++i, ++exp_digits;
        if (exp_digits == 0)
            return false;
    }
    return i == s.size();
}

double lenient_float(const QString& text, double default_value) {
    return read_lenient_float(text).value_or(default_value);
}

std::uint32_t lenient_uint32(const QString& text, std::uint32_t default_value) {
    return read_lenient_uint32(text).value_or(default_value);
}

std::uint8_t lenient_uint8(const QString& text, std::uint8_t default_value) {
    return static_cast<std::uint8_t>(read_clamped(text, 255u).value_or(default_value));
}

std::optional<double> read_lenient_float(const QString& text) {
    std::string s = text.trimmed().toStdString();
    for (char& c : s)
        if (c == ',')
            c = '.';
    if (!is_plain_decimal(s))
        return std::nullopt;
    const bool negative = s[0] == '-';
    const std::size_t start = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    double value = 0.0;
    const auto r =
        std::from_chars(s.data() + start, s.data() + s.size(), value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large can't be sent (JSON
        // has no infinity), so it counts as unreadable.
        if (magnitude_above_one(s))
            return std::nullopt;
        return negative ? -0.0 : 0.0;
    }
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size())
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::uint32_t> read_lenient_uint32(const QString& text) {
    return read_clamped(text, 4294967295u);
}

std::optional<double> parse_strict_decimal(const QString& text) {
    const std::optional<std::string> ascii = ascii_trimmed(text);
    if (!ascii)
        return std::nullopt;
    const std::string& s = *ascii;
    if (s.empty())
        return std::nullopt;
    if (!is_plain_decimal(s))
        return std::nullopt;
    const std::size_t number_start = s[0] == '+' ? 1 : 0; // from_chars takes no '+'
    double value = 0.0;
    const char* first = s.data() + number_start;
    const char* last = s.data() + s.size();
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> parse_strict_whole(const QString& text) {
    const std::optional<std::string> ascii = ascii_trimmed(text);
    if (!ascii || ascii->empty())
        return std::nullopt;
    const std::string& s = *ascii;
    const std::size_t start = s[0] == '+' || s[0] == '-' ? 1 : 0;
    if (start == s.size())
        return std::nullopt;
    for (std::size_t i = start; i < s.size(); ++i)
        if (!is_digit(s[i]))
            return std::nullopt;
    std::int64_t value = 0;
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    const char* last = s.data() + s.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last)
        return std::nullopt;
    return static_cast<qint64>(value);
}
