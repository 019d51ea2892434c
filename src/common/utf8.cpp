// UTF-8 well-formedness (see utf8.h).
#include "common/utf8.h"

// `at` must be below `size`, because the lead byte is read without a check.
int utf8_sequence_length(const char* bytes, std::size_t size, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    // The size test comes first, so a sequence cut short at the end of the text gives false
    // without a read past it.
    const auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < size && p[i] >= lo && p[i] <= hi;
    };
    const unsigned char c = p[at];
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return cont(at + 1) ? 2 : 0;
    // A second byte below 0xA0 would be an overlong form of a code point under U+0800.
    if (c == 0xE0)
        return cont(at + 1, 0xA0, 0xBF) && cont(at + 2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return cont(at + 1) && cont(at + 2) ? 3 : 0;
    // 0xED followed by 0xA0 or more would encode a surrogate, U+D800 and up.
    if (c == 0xED)
        return cont(at + 1, 0x80, 0x9F) && cont(at + 2) ? 3 : 0;
    if (c == 0xF0)
        return cont(at + 1, 0x90, 0xBF) && cont(at + 2) && cont(at + 3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return cont(at + 1) && cont(at + 2) && cont(at + 3) ? 4 : 0;
    // 0xF4 0x8F 0xBF 0xBF is U+10FFFF, the last code point, hence the lower bound on the second
    // byte.
    if (c == 0xF4)
        return cont(at + 1, 0x80, 0x8F) && cont(at + 2) && cont(at + 3) ? 4 : 0;
    return 0;
}

bool is_valid_utf8(const QByteArray& bytes) {
    const auto size = static_cast<std::size_t>(bytes.size());
    for (std::size_t i = 0; i < size;) {
        const int len = utf8_sequence_length(bytes.constData(), size, i);
        if (len == 0)
            return false;
        i += static_cast<std::size_t>(len);
    }
    return true;
}

QString decode_utf8_dropping_invalid(const QByteArray& bytes) {
    const auto size = static_cast<std::size_t>(bytes.size());
    QByteArray valid;
    valid.reserve(bytes.size());
    for (std::size_t i = 0; i < size;) {
        const int len = utf8_sequence_length(bytes.constData(), size, i);
        if (len == 0) {
            // Only one byte is skipped, so the next one gets its own try: 0xE2 0x41 loses 0xE2 and
            // keeps the "A".
            ++i;
            continue;
        }
        valid.append(bytes.constData() + i, len);
        i += static_cast<std::size_t>(len);
    }
    return QString::fromUtf8(valid);
}
