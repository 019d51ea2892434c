/*
 * Builds image files byte by byte, so that a test can choose their claimed size and their damage.
 * Both PNG makers pass their pieces through png_chunk, which adds the CRC. One writes its
 * compressed data bit by bit and keeps no pixels; the other lets zlib compress row after row, then
 * checks where the last row landed before cutting the stream into chunks. The JPEG helper patches
 * the header of a picture it is given.
 */
#include "logo_files.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>

quint32 png_crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= quint8(ch);
        // One bit a round: 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so
        // the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray png_chunk(const char* type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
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
        // Pads the last byte with zero bits. used_ isn't reset, so a second call would append that
        // byte again.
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
    // The first byte comes out as 0x63: bits 1, 1, 0 from the fields above, then 0, 0, 1, 1, 0
    // from this code, filled from the low end.
    w.code(0x30, 8); // literal 0
    // `n` must be at least 1, or this wraps round. For 600 zeros, 599 are left after the literal:
    // two matches take 516 and 83 more literals the rest.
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
    // The filter byte, then the pixels' bits rounded up to whole bytes: 10 pixels of 1-bit grey
    // take 1 + 2 = 3.
    const quint64 row = 1 + (quint64(width) * channels * bit_depth + 7) / 8;
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = char(bit_depth);
    ihdr[9] = char(colour_type);
    // Colour type 3 needs a palette; one entry is enough because every pixel has index 0.
    const QByteArray palette =
        colour_type == 3 ? png_chunk("PLTE", QByteArray(3, '\0')) : QByteArray();
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + palette +
           png_chunk("IDAT", zlib_of_zeros(row * height)) + png_chunk("IEND", {});
}

QByteArray png_grey_with_last_row(quint32 width, quint32 height, bool last_row_inverted) {
    QByteArray row(1 + 3 * qsizetype(width), '\x80');
    row[0] = 0; // no filter
    z_stream z{};
    if (deflateInit(&z, Z_BEST_SPEED) != Z_OK)
        qFatal("deflateInit failed");
    QByteArray stream;
    std::array<Bytef, 65536> out;
    const auto feed = [&](const QByteArray& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(in.size());
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            // A full buffer may mean that more output waits, so the loop calls again. If none
            // does, deflate returns Z_BUF_ERROR, which is harmless and passes this test.
            if (deflate(&z, flush) == Z_STREAM_ERROR)
                qFatal("deflate failed");
            stream.append(reinterpret_cast<const char*>(out.data()),
                          qsizetype(out.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (quint32 y = 0; y + 1 < height; ++y)
        feed(row, Z_NO_FLUSH);
    // The last row in stored blocks of its own: compression level 0 from a
    // block boundary on.
    feed({}, Z_FULL_FLUSH);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // Only feed() appends to `stream`, so output produced here would be lost; the flush before it
    // should leave none, and avail_out proves it.
    if (deflateParams(&z, 0, Z_DEFAULT_STRATEGY) != Z_OK || z.avail_out != out.size())
        qFatal("deflateParams failed");
    feed(row, Z_FINISH);
    deflateEnd(&z);
    // Stored blocks of at most 64 KiB: the row's samples just before the
    // Adler-32 when the row fits one block, as it must here.
    const qsizetype samples_at = stream.size() - 4 - (row.size() - 1);
    // The compared bytes begin at the filter byte, one before the samples. The widest row that
    // fits is 21844 pixels, 65533 bytes.
    if (row.size() > 65535 || stream.mid(samples_at - 1, row.size()) != row)
        qFatal("the last row is not stored where expected");

    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8;
    ihdr[9] = 2;
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr);
    constexpr qsizetype CHUNK = 8192;
    const qsizetype last_chunk_at = samples_at - 1;
    for (qsizetype at = 0; at < last_chunk_at; at += CHUNK)
        png += png_chunk("IDAT", stream.mid(at, std::min(CHUNK, last_chunk_at - at)));
    // Taken before the chunk is appended: its length and type fill 8 bytes and the filter byte one
    // more.
    const qsizetype samples_in_file = png.size() + 8 + 1;
    png += png_chunk("IDAT", stream.mid(last_chunk_at, row.size())) +
           png_chunk("IDAT", stream.right(4)) + png_chunk("IEND", {});
    // Turns each 0x80 into 0x7F. The filter byte stays 0, so the row still decodes.
    if (last_row_inverted)
        for (qsizetype i = samples_in_file; i < samples_in_file + row.size() - 1; ++i)
            png[i] = char(~png[i]);
    return png;
}

QByteArray jpeg_with_frame(QByteArray jpeg, quint16 width, quint16 height,
                           bool full_resolution_colour) {
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && quint8(jpeg[pos]) == 0xFF) {
        const int marker = quint8(jpeg[pos + 1]);
        const int length = qFromBigEndian<quint16>(jpeg.constData() + pos + 2);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            qToBigEndian(height, jpeg.data() + pos + 5);
            qToBigEndian(width, jpeg.data() + pos + 7);
            // Each component has three bytes from offset 10 on: id, sampling factors, table. 0x11
            // is 1 x 1.
            if (full_resolution_colour)
                for (int c = 0; c < quint8(jpeg[pos + 9]); ++c)
                    jpeg[pos + 11 + 3 * c] = char(0x11);
            return jpeg;
        }
        // The length counts its own two bytes but not the marker's: a segment of length 16 at 2
        // puts the next at 20.
        pos += 2 + length;
    }
    qFatal("no frame header in the JPEG");
}
