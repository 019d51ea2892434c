// Form widgets to message values. The conversions never fail: text that
// can't be read gives the caller's default, so a Save always goes out. Only
// plain ASCII decimal notation is read, independent of the locale; other
// digit scripts, digit grouping and the words for infinity or not-a-number
// count as unreadable.
#include "ui_utils.h"

#include <QCheckBox>
#include <QLineEdit>

#include <charconv>
#include <string>
#include <system_error>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }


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

// A decimal integer with an optional sign, clamped to 0..upper.
std::uint32_t read_clamped(const QLineEdit* lineedit, std::uint32_t default_value,
                           std::uint32_t upper) {
    if (!lineedit)
        return default_value;
    const std::string s = lineedit->text().trimmed().toStdString();
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size())
        return default_value;
    for (std::size_t k = i; k < s.size(); ++k)
        if (!is_digit(s[k]))
            return default_value;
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

double get_float_from_lineedit(const QLineEdit* lineedit, double default_value) {
    if (!lineedit)
        return default_value;
    std::string s = lineedit->text().trimmed().toStdString();
    for (char& c : s)
        if (c == ',')
            c = '.';
    if (!is_plain_decimal(s))
        return default_value;
    const bool negative = s[0] == '-';
    const std::size_t start = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    double value = 0.0;
    const auto r = std::from_chars(s.data() + start, s.data() + s.size(), value,
                                   std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large can't be sent (JSON
        // has no infinity), so it counts as unreadable.
        if (magnitude_above_one(s))
            return default_value;
        return negative ? -0.0 : 0.0;
    }
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size())
        return default_value;
    return negative ? -value : value;
}

std::uint32_t get_uint32_from_lineedit(const QLineEdit* lineedit, std::uint32_t default_value) {
    return read_clamped(lineedit, default_value, 4294967295u);
}

std::uint8_t get_uint8_from_lineedit(const QLineEdit* lineedit, std::uint8_t default_value) {
    return static_cast<std::uint8_t>(read_clamped(lineedit, default_value, 255u));
}

int get_uint8_from_checkbox(const QCheckBox* checkbox) {
    return checkbox && checkbox->isChecked() ? 1 : 0;
}
