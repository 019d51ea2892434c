// The exact JSON writer against nlohmann's parser: any document the parser
// takes (within the pre-parse limits of a received line) is written in both
// layouts, and each text must read back as the same document, be pure ASCII
// and keep its layout: no line breaks in the compact form, two spaces per
// level and no trailing blanks in the indented one. The first eight bytes
// also go through the number formatter as a double.
#include "fuzz_support.h"

#include "common/json_scan.h"
#include "common/json_writer.h"

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

bool ascii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

void check_double(double value) {
    const std::string text = format_json_double(value);
    if (!std::isfinite(value)) {
        fuzz_require(text == "null", "NaN and the infinities are written as null");
        return;
    }
    double back = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    fuzz_require(ec == std::errc() && end == text.data() + text.size(),
                 "a written double reads back whole");
    fuzz_require(back == value && std::signbit(back) == std::signbit(value),
                 "a written double reads back as the same value");
    fuzz_require(text.find_first_of(".e") != std::string::npos,
                 "a written double has a point or an exponent");
    const double magnitude = std::fabs(value);
    const bool exponent = text.find('e') != std::string::npos;
    fuzz_require(exponent == (magnitude != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16)),
                 "exponent form exactly below 1e-4 and from 1e16 up");
}

void check_indented(const std::string& text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        const std::size_t indent = line.find_first_not_of(' ');
        fuzz_require(indent != std::string::npos && indent % 2 == 0,
                     "indented lines are indented by two spaces per level");
        fuzz_require(line.back() != ' ', "no blank at the end of a line");
        if (end == text.size())
            break;
        start = end + 1;
    }
    fuzz_require(!text.empty() && text.back() != '\n', "no line ending after the last line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_init();
    if (size >= sizeof(double)) {
        double value = 0.0;
        std::memcpy(&value, data, sizeof value);
        check_double(value);
    }
    const QByteArray bytes = fuzz_bytes(data, size);
    if (json_text_refusal(bytes, MESSAGE_MAX_DEPTH, MESSAGE_MAX_MEMBERS))
        return 0;
    Json value;
    try {
        value = Json::parse(bytes.cbegin(), bytes.cend());
    } catch (const nlohmann::json::exception&) {
        return 0;
    }

    const std::string compact = write_json_compact(value);
    fuzz_require(ascii(compact), "the compact text is pure ASCII");
    fuzz_require(compact.find('\n') == std::string::npos && compact.find('\r') == std::string::npos,
                 "the compact text is one line");
    fuzz_require(Json::parse(compact) == value, "the compact text reads back as the same document");

    const std::string indented = write_json_indented(value, "\n");
    fuzz_require(ascii(indented), "the indented text is pure ASCII");
    check_indented(indented);
    fuzz_require(Json::parse(indented) == value,
                 "the indented text reads back as the same document");

    std::string crlf = write_json_indented(value, "\r\n");
    std::string lf;
    for (std::size_t i = 0; i < crlf.size(); ++i)
        if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n'))
            lf.push_back(crlf[i]);
    fuzz_require(lf == indented, "the line ending is the only difference between the platforms");
    return 0;
}
