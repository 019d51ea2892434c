/*
 * Builds image bytes in memory for tests. A PNG is assembled from the signature and
 * length-type-data-CRC chunks, its pixel data coming from a small deflate writer that encodes a
 * run of zeros without ever holding it. For JPEG, an existing file is taken and only its frame
 * header is patched, so the declared size need no longer describe the coded data.
 */
#include "logo_files.h"

#include <QtEndian>

quint32 png_crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray png_chunk(const char* type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    // The CRC covers the type and the data but not the length.
    const QByteArray body = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian(png_crc32(body), crc.data());
    return chunk + body + crc;
}

namespace {

// Deflate's bit order: fields from their low bit, Huffman codes from their
// high bit.
class BitWriter {
public:
    void bits(quint32 value, int count) {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1u);
    }
    void code(quint32 value, int length) {
        for (int i = length - 1; i >= 0; --i)
            bit((value >> i) & 1u);
    }
    QByteArray finish() {
        // A partly filled last byte goes out with zeros in its unused high bits.
        if (used_)
            out_.append(char(current_));
        return out_;
    }

private:
    void bit(quint32 b) {
        current_ |= quint8(b << used_);
        if (++used_ == 8) {
            out_.append(char(current_));
            current_ = 0;
            used_ = 0;
        }
    }
    QByteArray out_;
    quint8 current_ = 0;
    int used_ = 0;
};

// A zlib stream of `n` zero bytes in one block of the fixed codes.
QByteArray zlib_of_zeros(quint64 n) {
    BitWriter w;
    w.bits(1, 1);    // last block
    w.bits(1, 2);    // fixed codes
    w.code(0x30, 8); // literal 0
    // n must be at least 1, as one literal is already out for the matches to copy. For n = 600,
    // left is 599: two matches of 258 leave 83 literals.
    quint64 left = n - 1;
    for (; left >= 258; left -= 258) {
        w.code(0xC5, 8); // length 258
        w.code(0, 5);    // distance 1
    }
    for (; left > 0; --left)
        w.code(0x30, 8);
    w.code(0, 7); // end of block
    QByteArray out("\x78\x01", 2);
    out += w.finish();
    // Adler-32 of zeros: a stays 1, b adds it once per byte.
    QByteArray adler(4, '\0');
    qToBigEndian(quint32(((n % 65521u) << 16) | 1u), adler.data());
    return out + adler;
}

} // namespace

QByteArray png_of_zeros(quint32 width, quint32 height, int bit_depth, int colour_type) {
    const int channels = colour_type == 6 ? 4 : colour_type == 2 ? 3 : colour_type == 4 ? 2 : 1;
    // Each row has a filter byte, then its pixels rounded up to whole bytes: 10 pixels of 1 bit,
    // one channel, give 1 + 17 / 8 = 3.
    const quint64 row = 1 + (quint64(width) * channels * bit_depth + 7) / 8;
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = char(bit_depth);
    ihdr[9] = char(colour_type);
    const QByteArray palette =
        colour_type == 3 ? png_chunk("PLTE", QByteArray(3, '\0')) : QByteArray();
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + palette +
           png_chunk("IDAT", zlib_of_zeros(row * height)) + png_chunk("IEND", {});
}

QByteArray jpeg_with_frame(QByteArray jpeg, quint16 width, quint16 height,
                           bool full_resolution_colour) {
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && quint8(jpeg[pos]) == 0xFF) {
        const int marker = quint8(jpeg[pos + 1]);
        const int length = qFromBigEndian<quint16>(jpeg.constData() + pos + 2);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // The payload starts at pos + 4 with the precision byte, so height and width follow at
            // 5 and 7.
            qToBigEndian(height, jpeg.data() + pos + 5);
            qToBigEndian(width, jpeg.data() + pos + 7);
            if (full_resolution_colour)
                for (int c = 0; c < quint8(jpeg[pos + 9]); ++c)
                    jpeg[pos + 11 + 3 * c] = char(0x11);
            return jpeg;
        }
        // length counts its own two bytes but not the marker's, hence the extra 2.
        pos += 2 + length;
    }
    qFatal("no frame header in the JPEG");
}
