// Reading an owner logo file with bounded memory: header checks, the budgets,
// and the full or reduced read.
#include "logo/logo_file.h"

#include "common/regular_file.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

constexpr qint64 MIB = 1024 * 1024;
constexpr qint64 READ_LIMIT_BYTES = LOGO_READ_LIMIT_MB * MIB;
// Far more than any real file has (a few dozen JPEG segments before the
// first scan; PNG data in chunks of 8 KiB or more), and few enough that a
// file made of nothing else is walked in well under a second.
constexpr int MAX_PNG_CHUNKS = 1 << 20;
constexpr int MAX_JPEG_SEGMENTS = 1 << 16;
constexpr int MAX_JPEG_FILL_BYTES = 1 << 10;

// Reads exactly `n` bytes at `pos`, or nothing.
QByteArray bytes_at(QIODevice& device, qint64 pos, qint64 n) {
    if (!device.seek(pos))
        return {};
    QByteArray bytes = device.read(n);
    return bytes.size() == n ? bytes : QByteArray();
}

quint32 be32(const QByteArray& b, int at) {
    return qFromBigEndian<quint32>(b.constData() + at);
}
quint16 be16(const QByteArray& b, int at) {
    return qFromBigEndian<quint16>(b.constData() + at);
}
quint32 le32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 le16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

bool is_png_signature(const QByteArray& first_bytes) {
    static constexpr char SIGNATURE[] = "\x89PNG\r\n\x1a\n";
    return first_bytes == QByteArray::fromRawData(SIGNATURE, 8);
}

// Whether a PNG chunk of `length` data bytes at `pos` (its length field)
// ends inside the file, with its type and CRC.
bool png_chunk_fits(quint32 length, qint64 pos, qint64 file_size) {
    return length <= 0x7FFFFFFFu && pos + 12 + qint64(length) <= file_size;
}

// The kind of PNG read row by row (read_png_rows_reduced): 8-bit RGB or
// RGBA, not interlaced. Every other kind is decoded whole first.
bool png_read_by_rows(int depth, int colour, int interlace) {
    return depth == 8 && (colour == 2 || colour == 6) && interlace == 0;
}

// PNG: the signature, IHDR first, and every chunk inside the file. libpng
// allocates a chunk's declared length before it reads it, so a few bytes
// claiming 2 GB of text would cost 2 GB.
LogoFileHeader png_header(QIODevice& device, qint64 file_size) {
    LogoFileHeader out;
    qint64 pos = 8;
    bool first = true;
    for (int chunks = 0; pos < file_size; ++chunks) {
        if (chunks == MAX_PNG_CHUNKS)
            return {};
        const QByteArray head = bytes_at(device, pos, 8);
        if (head.isEmpty())
            return {};
        const quint32 length = be32(head, 0);
        if (!png_chunk_fits(length, pos, file_size))
            return {};
        const QByteArray type = head.mid(4, 4);
        if (first) {
            if (type != "IHDR" || length != 13)
                return {};
            const QByteArray ihdr = bytes_at(device, pos + 8, 13);
            if (ihdr.isEmpty())
                return {};
            const quint32 width = be32(ihdr, 0), height = be32(ihdr, 4);
            if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
                return {};
            out.size = QSize(int(width), int(height));
            out.reads_reduced =
                png_read_by_rows(quint8(ihdr[8]), quint8(ihdr[9]), quint8(ihdr[12]));
            first = false;
        }
        pos += 12 + qint64(length);
        if (type == "IEND")
            break;
    }
    if (first)
        return {};
    out.format = "png";
    return out;
}

bool is_frame_marker(int m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

qint64 round_up(qint64 value, qint64 step) {
    return (value + step - 1) / step * step;
}

// JPEG: every segment up to the first scan inside the file, one supported
// frame, and the whole-image coefficient buffers libjpeg will allocate (and
// clear) for a progressive or multi-scan image, whatever the file's size.
LogoFileHeader jpeg_header(QIODevice& device, qint64 file_size) {
    LogoFileHeader out;
    qint64 pos = 2;
    int components = 0;
    bool progressive = false;
    QByteArray frame;
    for (int segments = 0; segments < MAX_JPEG_SEGMENTS; ++segments) {
        QByteArray byte = bytes_at(device, pos, 1);
        if (byte.isEmpty() || quint8(byte[0]) != 0xFF)
            return {};
        int marker = 0xFF;
        for (int fill = 0; marker == 0xFF; ++fill) {
            if (fill == MAX_JPEG_FILL_BYTES)
                return {};
            byte = bytes_at(device, ++pos, 1);
            if (byte.isEmpty())
                return {};
            marker = quint8(byte[0]);
        }
        ++pos;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // no length
        if (marker == 0xD9)
            return {}; // ends before any scan
        const QByteArray length_bytes = bytes_at(device, pos, 2);
        if (length_bytes.isEmpty())
            return {};
        const int length = be16(length_bytes, 0);
        if (length < 2 || pos + length > file_size)
            return {};
        if (is_frame_marker(marker)) {
            // Baseline, extended and progressive, Huffman or arithmetic.
            if (!frame.isEmpty() || (marker != 0xC0 && marker != 0xC1 && marker != 0xC2 &&
                                     marker != 0xC9 && marker != 0xCA))
                return {};
            frame = bytes_at(device, pos + 2, length - 2);
            if (frame.size() < 6)
                return {};
            components = quint8(frame[5]);
            if ((components != 1 && components != 3 && components != 4) ||
                frame.size() != 6 + 3 * components)
                return {};
            out.size = QSize(be16(frame, 3), be16(frame, 1));
            if (out.size.isEmpty()) // a height given later (DNL) is not read
                return {};
            progressive = marker == 0xC2 || marker == 0xCA;
        } else if (marker == 0xDA) {
            if (frame.isEmpty())
                return {};
            const QByteArray scan = bytes_at(device, pos + 2, 1);
            if (scan.isEmpty())
                return {};
            const bool multi_scan = quint8(scan[0]) < components;
            int max_h = 1, max_v = 1;
            for (int c = 0; c < components; ++c) {
                const int h = quint8(frame[7 + 3 * c]) >> 4, v = quint8(frame[7 + 3 * c]) & 15;
                if (h < 1 || h > 4 || v < 1 || v > 4)
                    return {};
                max_h = std::max(max_h, h);
                max_v = std::max(max_v, v);
            }
            if (progressive || multi_scan) {
                for (int c = 0; c < components; ++c) {
                    const int h = quint8(frame[7 + 3 * c]) >> 4, v = quint8(frame[7 + 3 * c]) & 15;
                    const qint64 blocks_w =
                        (qint64(out.size.width()) * h + 8 * max_h - 1) / (8 * max_h);
                    const qint64 blocks_h =
                        (qint64(out.size.height()) * v + 8 * max_v - 1) / (8 * max_v);
                    out.decoder_bytes += round_up(blocks_w, h) * round_up(blocks_h, v) * 64 * 2;
                }
            }
            out.reads_reduced = true; // scaled in the DCT
            out.format = "jpeg";
            return out;
        }
        pos += length;
    }
    return {};
}

// BMP: a sane header, and for uncompressed pixels all rows inside the file.
LogoFileHeader bmp_header(QIODevice& device, qint64 file_size) {
    const QByteArray head = bytes_at(device, 0, 26);
    if (head.isEmpty())
        return {};
    const quint32 data_offset = le32(head, 10);
    const quint32 info_size = le32(head, 14);
    qint64 width = 0, height = 0;
    int bits = 0;
    quint32 compression = 0;
    if (info_size == 12) {
        width = le16(head, 18);
        height = le16(head, 20);
        const QByteArray rest = bytes_at(device, 22, 4);
        if (rest.isEmpty())
            return {};
        bits = le16(rest, 2);
    } else if (info_size >= 40) {
        const QByteArray info = bytes_at(device, 14, 40);
        if (info.isEmpty())
            return {};
        width = qint32(le32(info, 4));
        height = qint32(le32(info, 8));
        bits = le16(info, 14);
        compression = le32(info, 16);
        height = height < 0 ? -height : height;
    } else {
        return {};
    }
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || bits <= 0 ||
        bits > 32)
        return {};
    if (compression == 0 || compression == 3) { // plain rows or bit fields
        // A row is at most 2^34 bytes; the rows as a whole are compared by
        // division, since the row size times the height may pass 2^63.
        const qint64 stride = (width * bits + 31) / 32 * 4;
        if (qint64(data_offset) > file_size || stride > (file_size - data_offset) / height)
            return {};
    }
    LogoFileHeader out;
    out.format = "bmp";
    out.size = QSize(int(width), int(height));
    return out;
}

// The pixel rows of an 8-bit RGB or RGBA PNG without interlacing, inflated
// and unfiltered one at a time: the IDAT chunks are read in blocks as the
// rows need them, each chunk's CRC checked, so only two rows and one block
// of the file are held whatever the picture's size. The chunks around the
// image data are judged as libpng judges them, so that a file reads the same
// here as through the image reader: a critical chunk's CRC is checked, an
// ancillary chunk is skipped (libpng only warns about a damaged one).
class PngRows {
public:
    PngRows(QIODevice& device, qint64 file_size) : device_(device), file_size_(file_size) {}
    ~PngRows() {
        if (inflating_)
            inflateEnd(&stream_);
    }
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    // Reads the chunks up to the image data; false for any other kind of
    // PNG or a damaged one.
    bool start() {
        if (!is_png_signature(bytes_at(device_, 0, 8)) || !next_chunk() || type_ != "IHDR" ||
            left_ != 13)
            return false;
        const QByteArray ihdr = take(13);
        if (ihdr.isEmpty() || !end_chunk())
            return false;
        const quint32 width = be32(ihdr, 0), height = be32(ihdr, 4);
        const int depth = quint8(ihdr[8]), colour = quint8(ihdr[9]);
        if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu ||
            !png_read_by_rows(depth, colour, quint8(ihdr[12])) || ihdr[10] != 0 || ihdr[11] != 0)
            return false;
        if (qint64(width) * height > LOGO_MAX_PIXELS)
            return false;
        size_ = QSize(int(width), int(height));
        channels_ = colour == 6 ? 4 : 3;
        row_.assign(std::size_t(width) * std::size_t(channels_) + 1, 0);
        previous_.assign(row_.size(), 0);
        for (;;) {
            if (!next_chunk())
                return false;
            if (type_ == "IDAT")
                break;
            if (type_ == "tRNS" && colour == 2 && left_ == 6 && !transparent_) {
                // The one colour that is transparent, as three 16-bit
                // samples. libpng keeps the first sound one and ignores any
                // later; it compares the low byte of each sample with the
                // 8-bit sample of a pixel, whatever the high byte holds.
                const QByteArray key = take(6);
                if (key.isEmpty())
                    return false;
                if (end_chunk())
                    transparent_ = {quint8(key[1]), quint8(key[3]), quint8(key[5])};
                continue;
            }
            // A suggested palette after the transparent colour makes libpng
            // read the picture as something else.
            if (type_ == "PLTE" && transparent_)
                return false;
            if (!pass_chunk())
                return false;
        }
        if (inflateInit(&stream_) != Z_OK)
            return false;
        inflating_ = true;
        return true;
    }

    // After the last row: the rest of the image data and the chunks after
    // it up to IEND. True when every CRC on the way, the compressed
    // stream's Adler-32 and the order of the chunks are sound, so that a
    // damaged file is refused wherever the damage lies. Data in the stream
    // past the last row is of no use and ignored, as libpng ignores it; it
    // is inflated (for the Adler-32 at its end) up to as much as the rows
    // themselves took.
    bool finish() {
        std::array<Bytef, 4096> spare;
        const quint64 most = quint64(size_.height()) * row_.size();
        quint64 extra = 0;
        while (!stream_ended_) {
            if (stream_.avail_in == 0 && !fill_input())
                return false;
            stream_.next_out = spare.data();
            stream_.avail_out = uInt(spare.size());
            const int status = inflate(&stream_, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END)
                return false;
            extra += spare.size() - stream_.avail_out;
            if (extra > most)
                return false;
            stream_ended_ = status == Z_STREAM_END;
        }
        if (!end_checked())
            return false;
        for (;;) {
            if (!next_chunk())
                return false; // the file ends before IEND
            if (type_ == "IEND")
                return end_checked();
            if (!pass_chunk())
                return false;
        }
    }

    QSize size() const { return size_; }
    int channels() const { return channels_; }
    bool has_alpha() const { return channels_ == 4 || transparent_.has_value(); }
    const std::optional<std::array<quint8, 3>>& transparent() const { return transparent_; }

    // The next row's samples, or null when the data is damaged or ends early.
    const quint8* next_row() {
        std::swap(row_, previous_);
        stream_.next_out = row_.data();
        stream_.avail_out = uInt(row_.size());
        while (stream_.avail_out > 0) {
            if (stream_ended_ || (stream_.avail_in == 0 && !fill_input()))
                return nullptr;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END)
                return nullptr;
            stream_ended_ = status == Z_STREAM_END;
        }
        return unfilter() ? row_.data() + 1 : nullptr;
    }

private:
    static constexpr qint64 BLOCK = 64 * 1024;

    // Steps to the next chunk's data: its length and type read, its CRC
    // begun. The chunk must end inside the file, and its type be four
    // letters (libpng refuses anything else).
    bool next_chunk() {
        const QByteArray head = bytes_at(device_, pos_, 8);
        if (head.isEmpty())
            return false;
        const quint32 length = be32(head, 0);
        if (!png_chunk_fits(length, pos_, file_size_))
            return false;
        type_ = head.mid(4, 4);
        if (!std::all_of(type_.begin(), type_.end(),
                         [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
            return false;
        crc_ = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(type_.constData()), 4);
        pos_ += 8;
        left_ = length;
        return true;
    }

    // Up to `n` bytes of the current chunk's data, added to its CRC.
    QByteArray take(qint64 n) {
        const QByteArray bytes = bytes_at(device_, pos_, std::min(n, left_));
        crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
        pos_ += bytes.size();
        left_ -= bytes.size();
        return bytes;
    }

    // Steps past the CRC at the end of the current chunk, all of whose data
    // has been taken; true when it matches.
    bool end_chunk() {
        if (left_ != 0)
            return false;
        const QByteArray crc = bytes_at(device_, pos_, 4);
        pos_ += 4;
        return !crc.isEmpty() && be32(crc, 0) == quint32(crc_);
    }

    // Takes the rest of the current chunk's data and steps past its CRC;
    // true when it matches.
    bool end_checked() {
        while (left_ > 0)
            if (take(BLOCK).isEmpty())
                return false;
        return end_chunk();
    }

    // Steps past a chunk outside the image data, or an IDAT chunk after
    // it, whose CRC must match. A critical chunk (its type's first letter
    // upper case) other than those stops the picture, unless it is the one
    // suggested palette a true-colour picture may have (its CRC checked
    // too); an ancillary one is skipped unread.
    bool pass_chunk() {
        if (type_ == "IDAT")
            return end_checked();
        if (type_ == "PLTE" && !has_palette_) {
            has_palette_ = true;
            return end_checked();
        }
        if (!(type_[0] & 0x20))
            return false;
        pos_ += left_ + 4;
        left_ = 0;
        return true;
    }

    // The next block of compressed data: the rest of this IDAT chunk, or of
    // the one after it.
    bool fill_input() {
        while (left_ == 0) {
            if (!end_chunk() || !next_chunk() || type_ != "IDAT")
                return false;
        }
        input_ = take(BLOCK);
        if (input_.isEmpty())
            return false;
        stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
        stream_.avail_in = uInt(input_.size());
        return true;
    }

    // Undoes the row's filter against the row before it (zeros above the
    // first).
    bool unfilter() {
        const int filter = row_[0];
        quint8* x = row_.data() + 1;
        const quint8* up = previous_.data() + 1;
        const std::size_t n = row_.size() - 1;
        const std::size_t bpp = std::size_t(channels_);
        switch (filter) {
        case 0:
            break;
        case 1:
            for (std::size_t i = bpp; i < n; ++i)
                x[i] = quint8(x[i] + x[i - bpp]);
            break;
        case 2:
            for (std::size_t i = 0; i < n; ++i)
                x[i] = quint8(x[i] + up[i]);
            break;
        case 3:
            for (std::size_t i = 0; i < n; ++i)
                x[i] = quint8(x[i] + ((i >= bpp ? x[i - bpp] : 0) + up[i]) / 2);
            break;
        case 4:
            for (std::size_t i = 0; i < n; ++i) {
                const int a = i >= bpp ? x[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - c);
                x[i] = quint8(x[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
            }
            break;
        default:
            return false;
        }
        return true;
    }

    QIODevice& device_;
    const qint64 file_size_;
    qint64 pos_ = 8;  // after the signature
    qint64 left_ = 0; // data bytes of the current chunk not yet read
    QByteArray type_;
    uLong crc_ = 0;
    QSize size_;
    int channels_ = 0;
    std::optional<std::array<quint8, 3>> transparent_;
    bool has_palette_ = false;
    std::vector<quint8> row_, previous_;
    QByteArray input_;
    z_stream stream_{};
    bool inflating_ = false;
    bool stream_ended_ = false;
};

// Sets the reader's allocation limit for its lifetime and restores it.
class ReadLimit {
public:
    explicit ReadLimit(int megabytes) : saved_(QImageReader::allocationLimit()) {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~ReadLimit() { QImageReader::setAllocationLimit(saved_); }
    ReadLimit(const ReadLimit&) = delete;
    ReadLimit& operator=(const ReadLimit&) = delete;

private:
    int saved_;
};

// Bytes of the image the reader will produce at full size; 8 per pixel (the
// deepest format) when it can't say.
qint64 decoded_bytes(const QImageReader& reader, QSize size) {
    const int bits = reader.imageFormat() == QImage::Format_Invalid
                         ? 64
                         : int(QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel());
    return qint64(size.width()) * size.height() * std::max(bits, 1) / 8;
}

// Reduces an image held whole to `cover`: first by a whole factor in strips
// of rows, each smoothed on its own, so no full-size copy in another format
// is ever made; then smoothly to the exact size.
QImage reduce_in_strips(const QImage& full, QSize cover) {
    constexpr int STRIP_ROWS = 8;
    const int factor =
        std::max(1, std::min(full.width() / cover.width(), full.height() / cover.height()));
    const QSize reduced_size(full.width() / factor, full.height() / factor);
    QImage reduced(reduced_size, full.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
    if (reduced.isNull())
        return {};
    {
        QPainter painter(&reduced);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (int y = 0; y < reduced_size.height(); y += STRIP_ROWS) {
            const int rows = std::min(STRIP_ROWS, reduced_size.height() - y);
            const QImage strip =
                full.copy(0, y * factor, reduced_size.width() * factor, rows * factor)
                    .scaled(reduced_size.width(), rows, Qt::IgnoreAspectRatio,
                            Qt::SmoothTransformation);
            painter.drawImage(0, y, strip);
        }
    }
    return reduced.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

LogoFileHeader read_logo_header(QIODevice& device) {
    LogoFileHeader out;
    const qint64 file_size = device.size();
    const QByteArray magic = bytes_at(device, 0, 8);
    if (magic.size() == 8) {
        if (is_png_signature(magic))
            out = png_header(device, file_size);
        else if (magic.startsWith("\xFF\xD8\xFF"))
            out = jpeg_header(device, file_size);
        else if (magic.startsWith("BM"))
            out = bmp_header(device, file_size);
    }
    device.seek(0);
    return out;
}

QImage read_png_rows_reduced(QIODevice& device, QSize cover) {
    PngRows png(device, device.size());
    const bool started = png.start();
    device.seek(0);
    if (!started || cover.isEmpty() || cover.width() > png.size().width() ||
        cover.height() > png.size().height())
        return {};
    QImage out(cover, png.has_alpha() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (out.isNull())
        return {};
    // Area averaging. Along x a source column is `cover_w` units long and an
    // output column `source_w`, so each source column lies in one output
    // column or across the border of two, and its weight is the overlap;
    // the same along y. Colours are weighted by their pixel's alpha
    // (premultiplied). With at most LOGO_MAX_PIXELS source pixels, a sum is
    // below 2^26 * 255 * 255 and fits 64 bits.
    const qint64 source_w = png.size().width(), source_h = png.size().height();
    const qint64 cover_w = cover.width(), cover_h = cover.height();
    const int channels = png.channels();
    const std::optional<std::array<quint8, 3>> key = png.transparent();
    const std::size_t row_sums = std::size_t(cover_w) * 4;
    std::vector<quint64> across(row_sums), current(row_sums), next(row_sums);
    const quint64 whole = quint64(source_w) * quint64(source_h);
    qint64 out_y = 0;
    for (qint64 y = 0; y < source_h; ++y) {
        const quint8* px = png.next_row();
        if (!px) {
            device.seek(0);
            return {};
        }
        std::fill(across.begin(), across.end(), 0);
        qint64 out_x = 0;
        for (qint64 x = 0; x < source_w; ++x, px += channels) {
            const quint64 alpha =
                channels == 4                                                           ? px[3]
                : key && px[0] == (*key)[0] && px[1] == (*key)[1] && px[2] == (*key)[2] ? 0
                                                                                        : 255;
            const quint64 sample[4] = {px[0] * alpha, px[1] * alpha, px[2] * alpha, alpha};
            const qint64 start = x * cover_w, border = (out_x + 1) * source_w;
            const quint64 first = quint64(std::min(cover_w, border - start));
            quint64* sum = &across[std::size_t(out_x) * 4];
            for (int c = 0; c < 4; ++c)
                sum[c] += sample[c] * first;
            if (first < quint64(cover_w)) {
                ++out_x;
                for (int c = 0; c < 4; ++c)
                    sum[4 + c] += sample[c] * (quint64(cover_w) - first);
            } else if (start + cover_w == border) {
                ++out_x;
            }
        }
        const qint64 start = y * cover_h, border = (out_y + 1) * source_h;
        const quint64 first = quint64(std::min(cover_h, border - start));
        for (std::size_t i = 0; i < row_sums; ++i) {
            current[i] += across[i] * first;
            next[i] += across[i] * (quint64(cover_h) - first);
        }
        if (start + cover_h < border)
            continue;
        // Output row out_y is complete.
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(int(out_y)));
        const quint64 colour_whole = whole * 255;
        for (qint64 i = 0; i < cover_w; ++i) {
            const quint64* sum = &current[std::size_t(i) * 4];
            line[i] = qRgba(int((sum[0] + colour_whole / 2) / colour_whole),
                            int((sum[1] + colour_whole / 2) / colour_whole),
                            int((sum[2] + colour_whole / 2) / colour_whole),
                            int((sum[3] + whole / 2) / whole));
        }
        std::swap(current, next);
        std::fill(next.begin(), next.end(), 0);
        ++out_y;
    }
    const bool sound = png.finish();
    device.seek(0);
    return sound ? out : QImage();
}

namespace {

// Whether the first bytes are those of a PNG, a JPEG or a BMP.
bool logo_format_signature(const QByteArray& magic) {
    return magic.size() == 8 &&
           (is_png_signature(magic) || magic.startsWith("\xFF\xD8\xFF") || magic.startsWith("BM"));
}

QImage read_checked(QIODevice& device, int side, qint64 max_cover_bytes, LogoRefusal& why) {
    const auto refuse = [&why](LogoRefusal refusal) {
        why = refusal;
        return QImage();
    };
    const auto image_or = [&why](QImage image, LogoRefusal refusal) {
        if (image.isNull())
            why = refusal;
        return image;
    };
    const LogoFileHeader header = read_logo_header(device);
    if (header.format.isEmpty()) {
        const bool known = logo_format_signature(bytes_at(device, 0, 8));
        device.seek(0);
        return refuse(known ? LogoRefusal::Damaged : LogoRefusal::NotAPicture);
    }
    const qint64 pixels = qint64(header.size.width()) * header.size.height();
    if (pixels > LOGO_MAX_PIXELS || header.decoder_bytes > LOGO_JPEG_BUFFER_LIMIT_MB * MIB)
        return refuse(LogoRefusal::TooLarge);
    // The cover size as QSize::scaled gives it, in 64 bits: the longer side
    // of a narrow strip may pass the range of an int.
    const qint64 width = header.size.width(), height = header.size.height();
    const qint64 cover_width = width >= height ? side * width / height : side;
    const qint64 cover_height = width >= height ? side : side * height / width;
    if (cover_width * cover_height * 4 > max_cover_bytes)
        return refuse(LogoRefusal::TooLarge);
    const QSize cover{int(cover_width), int(cover_height)};

    std::optional<ReadLimit> limit(std::in_place, LOGO_READ_LIMIT_MB);
    QImageReader reader(&device, header.format);
    // The decoder must see the picture the header describes.
    if (reader.size() != header.size)
        return refuse(LogoRefusal::Damaged);
    const qint64 decoded = decoded_bytes(reader, header.size);
    if (decoded <= READ_LIMIT_BYTES && pixels * 4 <= READ_LIMIT_BYTES)
        return image_or(reader.read(), LogoRefusal::Damaged);
    if (header.reads_reduced && header.format == "png")
        return image_or(read_png_rows_reduced(device, cover), LogoRefusal::Damaged);
    if (header.reads_reduced) {
        reader.setScaledSize(cover);
        return image_or(reader.read(), LogoRefusal::Damaged);
    }
    if (decoded > READ_LIMIT_BYTES)
        return refuse(LogoRefusal::TooLarge);
    // A palette or grey image of up to LOGO_MAX_PIXELS, 1 or 2 bytes a
    // pixel, decoded whole. The PNG reader checks its limit as if every
    // pixel took 4 bytes, so the limit is widened to that count for this
    // read; what it really allocates was checked above.
    limit.emplace(int(std::max<qint64>(LOGO_READ_LIMIT_MB, (pixels * 4 + MIB - 1) / MIB)));
    const QImage full = reader.read();
    return full.isNull() ? refuse(LogoRefusal::Damaged) : reduce_in_strips(full, cover);
}

} // namespace

QImage read_logo_image(QIODevice& device, int side, qint64 max_cover_bytes, LogoRefusal* why) {
    LogoRefusal refusal = LogoRefusal::None;
    QImage image = read_checked(device, side, max_cover_bytes, refusal);
    if (why)
        *why = image.isNull() && refusal == LogoRefusal::None ? LogoRefusal::Damaged : refusal;
    return image;
}

QImage read_logo_image(const QString& path, int side, qint64 max_cover_bytes, LogoRefusal* why) {
    QFile file;
    if (const std::optional<RegularFileRefusal> refusal = open_regular_file(file, path)) {
        if (why)
            *why = refusal->not_regular     ? LogoRefusal::NotRegularFile
                   : refusal->missing       ? LogoRefusal::Missing
                   : refusal->no_permission ? LogoRefusal::NoPermission
                                            : LogoRefusal::Unreadable;
        return {};
    }
    return read_logo_image(file, side, max_cover_bytes, why);
}
