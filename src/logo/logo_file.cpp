// Reading an owner logo file with bounded memory: header checks, the budgets,
// and the full or reduced read.
#include "logo/logo_file.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <optional>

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
        if (length > 0x7FFFFFFFu || pos + 12 + qint64(length) > file_size)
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
            const int depth = quint8(ihdr[8]), colour = quint8(ihdr[9]),
                      interlace = quint8(ihdr[12]);
            // Qt reduces 8-bit RGB and RGBA row by row; every other kind is
            // decoded whole first.
            out.reads_reduced = depth == 8 && (colour == 2 || colour == 6) && interlace == 0;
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
        const qint64 stride = (width * bits + 31) / 32 * 4;
        if (qint64(data_offset) + stride * height > file_size)
            return {};
    }
    LogoFileHeader out;
    out.format = "bmp";
    out.size = QSize(int(width), int(height));
    return out;
}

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
        if (magic == QByteArray("\x89PNG\r\n\x1a\n", 8))
            out = png_header(device, file_size);
        else if (magic.startsWith("\xFF\xD8\xFF"))
            out = jpeg_header(device, file_size);
        else if (magic.startsWith("BM"))
            out = bmp_header(device, file_size);
    }
    device.seek(0);
    return out;
}

QImage read_logo_image(QIODevice& device, int side, qint64 max_cover_bytes) {
    const LogoFileHeader header = read_logo_header(device);
    if (header.format.isEmpty())
        return {};
    const qint64 pixels = qint64(header.size.width()) * header.size.height();
    if (pixels > LOGO_MAX_PIXELS || header.decoder_bytes > LOGO_JPEG_BUFFER_LIMIT_MB * MIB)
        return {};
    const QSize cover = header.size.scaled(side, side, Qt::KeepAspectRatioByExpanding);
    if (qint64(cover.width()) * cover.height() * 4 > max_cover_bytes)
        return {};

    std::optional<ReadLimit> limit(std::in_place, LOGO_READ_LIMIT_MB);
    QImageReader reader(&device, header.format);
    // The decoder must see the picture the header describes.
    if (reader.size() != header.size)
        return {};
    const qint64 decoded = decoded_bytes(reader, header.size);
    if (decoded <= READ_LIMIT_BYTES && pixels * 4 <= READ_LIMIT_BYTES)
        return reader.read();
    if (header.reads_reduced) {
        reader.setScaledSize(cover);
        return reader.read();
    }
    if (decoded > READ_LIMIT_BYTES)
        return {};
    // A palette or grey image of up to LOGO_MAX_PIXELS, 1 or 2 bytes a
    // pixel, decoded whole. The PNG reader checks its limit as if every
    // pixel took 4 bytes, so the limit is widened to that count for this
    // read; what it really allocates was checked above.
    limit.emplace(int(std::max<qint64>(LOGO_READ_LIMIT_MB, (pixels * 4 + MIB - 1) / MIB)));
    const QImage full = reader.read();
    return full.isNull() ? QImage() : reduce_in_strips(full, cover);
}

QImage read_logo_image(const QString& path, int side, qint64 max_cover_bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return read_logo_image(file, side, max_cover_bytes);
}
