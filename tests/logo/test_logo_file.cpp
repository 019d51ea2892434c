// Reading a logo file without a window: the header reader's checks, and the
// PNG rows read one at a time and reduced, against Qt's own full read; the
// fuzzers' findings among them, and a damaged picture large enough to be
// read row by row refused by the loader the crop dialog uses.
#include "logo/logo_file.h"
#include "support/logo_files.h"
#ifdef Q_OS_UNIX
// Pipes and file permissions, in the refusal rows that only POSIX has.
#include "support/pipe_rescuer.h"
#include "support/unprivileged_run.h"
#endif

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Every pixel different from its neighbours, with alpha varying too when
// `alpha` is set.
QImage patterned(QSize size, bool alpha) {
    // Format_ARGB32 keeps colours unpremultiplied, so a pixel of alpha 0 still has its own colour
    // for filtered_rows to write out.
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // A step right moves red by 37 modulo 256 and a step down moves green by 53, so pixels
        // side by side or one above the other can't be equal: (1, 0) is (37, 1, 11) and (0, 1) is
        // (3, 53, 29).
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgba((x * 37 + y * 3) % 256, (y * 53 + x) % 256, (x * 11 + y * 29) % 256,
                            alpha ? (x * 17 + y * 41) % 256 : 255);
    }
    return image;
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. For 10, 20
// and 12 the estimate is 18, the distances are 8, 2 and 6, and 20 wins. Ties go to a, then b, then
// c; a decoder breaks them in the same order, so another order here would give it wrong samples.
int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The image's rows as 8-bit RGB or RGBA samples, row y filtered with
// filters[y % size] (0 none, 1 sub, 2 up, 3 average, 4 Paeth).
QByteArray filtered_rows(const QImage& image, int channels, const QList<int>& filters) {
    const int n = image.width() * channels;
    // The first row has nothing above it and is predicted from zeros.
    QByteArray out, previous(n, '\0');
    for (int y = 0; y < image.height(); ++y) {
        QByteArray raw(n, '\0');
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            raw[x * channels] = char(qRed(line[x]));
            raw[x * channels + 1] = char(qGreen(line[x]));
            raw[x * channels + 2] = char(qBlue(line[x]));
            if (channels == 4)
                raw[x * channels + 3] = char(qAlpha(line[x]));
        }
        // The list must not be empty, since its size is the divisor here.
        const int filter = filters[y % filters.size()];
        // The filter's number leads each row, so a row takes n + 1 bytes: 19 for six RGB pixels.
        out.append(char(filter));
        for (int i = 0; i < n; ++i) {
            // The left neighbour is the same channel one pixel back, hence the step of `channels`
            // bytes, and it counts as 0 for the first pixel. The quint8 casts matter where char is
            // signed: a sample of 200 would otherwise enter the sums as -56.
            const int a = i >= channels ? quint8(raw[i - channels]) : 0, b = quint8(previous[i]),
                      c = i >= channels ? quint8(previous[i - channels]) : 0;
            // The average is taken in int, so a + b can't wrap at 8 bits, and it rounds down.
            // Filter 0 predicts 0 and leaves the samples as they are.
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? paeth(a, b, c)
                                                : 0;
            // Only the low byte of the difference is kept: a sample of 5 predicted as 10 gives -5,
            // stored as 251, and the decoder's 251 + 10 wraps back to 5.
            out.append(char(quint8(raw[i]) - predicted));
        }
        // The next row is predicted from these samples, not from the filtered bytes, because a
        // decoder has them restored by then.
        previous = raw;
    }
    return out;
}

// The defaults describe a plain file: 8-bit RGB, not interlaced, one IDAT chunk, IEND at the end.
// The header fields only change what the file claims; the stream handed to png_bytes isn't adapted
// to them.
struct PngParts {
    // 2 is RGB, 6 is RGBA and 0 is grey. It has to agree with the channel count given to
    // filtered_rows wherever the file is meant to be read.
    int colour_type = 2;
    int bit_depth = 8;
    int interlace = 0;
    QByteArray before_data;  // chunks between IHDR and the image data
    int data_chunk_size = 0; // 0: the stream in one IDAT chunk
    QByteArray after_data;   // chunks between the image data and IEND
    bool end = true;         // IEND last
};

// Puts the file together without checking that size, stream and parts agree, so that the rows
// below can also build files that contradict themselves.
QByteArray png_bytes(QSize size, const QByteArray& stream, const PngParts& parts) {
    // Bytes 10 and 11, the compression and filter methods, stay 0, the one value PNG defines for
    // each.
    QByteArray ihdr(13, '\0');
    qToBigEndian(quint32(size.width()), ihdr.data());
    qToBigEndian(quint32(size.height()), ihdr.data() + 4);
    ihdr[8] = char(parts.bit_depth);
    ihdr[9] = char(parts.colour_type);
    ihdr[12] = char(parts.interlace);
    QByteArray png =
        QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + parts.before_data;
    // An empty stream makes the step 0, but then the loop below doesn't run and the file gets no
    // IDAT chunk at all. The last chunk is shorter when the step doesn't divide the stream, as
    // mid() stops at its end.
    const int step = parts.data_chunk_size > 0 ? parts.data_chunk_size : int(stream.size());
    for (int at = 0; at < stream.size(); at += step)
        png += png_chunk("IDAT", stream.mid(at, step));
    return png + parts.after_data + (parts.end ? png_chunk("IEND", {}) : QByteArray());
}

// The file with one bit of the CRC of its chunk number `index` (0: IHDR)
// flipped.
QByteArray with_crc_damaged(QByteArray png, int index) {
    // The first chunk follows the 8-byte signature. Each chunk takes 12 bytes besides its data: 4
    // of length, 4 of type and 4 of CRC. The walk trusts the lengths it reads, so `index` must
    // name a chunk the file has.
    qsizetype pos = 8;
    for (int i = 0; i < index; ++i)
        pos += 12 + qFromBigEndian<quint32>(png.constData() + pos);
    // The CRC starts after length, type and data. For IHDR at 8 with its 13 bytes of data that is
    // byte 29. The argument is a copy, so the caller's file stays sound.
    png[pos + 8 + qFromBigEndian<quint32>(png.constData() + pos)] ^= 1;
    return png;
}

// The chunk with one bit of its CRC flipped.
QByteArray damaged(QByteArray chunk) {
    // The CRC closes a chunk, so its last byte is the last one here. The chunk must not be empty.
    chunk[chunk.size() - 1] = char(chunk.back() ^ 1);
    return chunk;
}

// A tRNS chunk of a true-colour picture: the transparent colour's samples.
QByteArray transparency(quint16 red, quint16 green, quint16 blue) {
    // Each sample takes two bytes, high byte first, even in a picture of 8 bits per sample.
    QByteArray key(6, '\0');
    qToBigEndian(red, key.data());
    qToBigEndian(green, key.data() + 2);
    qToBigEndian(blue, key.data() + 4);
    return png_chunk("tRNS", key);
}

QByteArray zlib(const QByteArray& bytes) {
    // What remains is a plain zlib stream, as IDAT chunks carry it: a two-byte header, the
    // deflated rows and four bytes of Adler-32. Several rows below cut or damage those last four.
    return qCompress(bytes, 6).mid(4); // without Qt's length in front
}

QImage read_reduced(const QByteArray& png, QSize cover) {
    QBuffer buffer;
    // The bytes go in before open(), because setData() does nothing on an open buffer.
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    return read_png_rows_reduced(buffer, cover);
}

QImage read_by_qt(const QByteArray& png) {
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    // A failed read gives a null image, which the tests check for before or while they compare.
    return QImageReader(&buffer, "png").read();
}

// Builds the 14-byte file header and the 40-byte info header only; the caller appends the pixel
// rows. `file_size` is what the header claims and need not match the bytes that follow. A negative
// height means the rows run from top to bottom.
QByteArray bmp_header_of(qint32 width, qint32 height, quint16 bits, quint32 file_size) {
    QByteArray bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian(file_size, bmp.data() + 2);
    // The pixels start right after both headers: 14 + 40 = 54.
    qToLittleEndian(quint32(54), bmp.data() + 10);
    qToLittleEndian(quint32(40), bmp.data() + 14);
    qToLittleEndian(width, bmp.data() + 18);
    qToLittleEndian(height, bmp.data() + 22);
    qToLittleEndian(quint16(1), bmp.data() + 26);
    // The bytes after this field stay 0, which among other things declares the rows uncompressed.
    qToLittleEndian(bits, bmp.data() + 28);
    return bmp;
}

} // namespace

// Qt Test runs each test once for every row that its _data slot lays down; the test without such a
// slot runs once. A new column needs a QFETCH of the same name and type.
class TestLogoFile : public QObject {
    Q_OBJECT

private slots:
    void header_data();
    void header();
    void png_rows_match_the_full_read_data();
    void png_rows_match_the_full_read();
    void png_rows_reduce_by_blocks_data();
    void png_rows_reduce_by_blocks();
    void png_rows_reduce_like_smooth_scaling_data();
    void png_rows_reduce_like_smooth_scaling();
    void png_rows_refuse_damaged_and_other_kinds_data();
    void png_rows_refuse_damaged_and_other_kinds();
    void png_rows_fuzz_findings_data();
    void png_rows_fuzz_findings();
    void damaged_last_row_of_a_picture_read_row_by_row_is_refused();
    void refusal_says_why_data();
    void refusal_says_why();
};

// An empty format stands for a header that must be turned down; header() then leaves the size
// unchecked.
void TestLogoFile::header_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    // 54 bytes claiming rows of 8 GiB, 2147483647 of them: the rows' size
    // passes 2^63.
    QTest::newRow("bmp claiming 2147483647x2147483647 at 32 bits")
        << bmp_header_of(0x7FFFFFFF, 0x7FFFFFFF, 32, 54) << QByteArray() << QSize();
    // At 1 bit a row takes 268435456 bytes, and 2147483647 of them stay just under 2^59. The
    // product fits in 64 bits here, so the row must be refused because the file is far too short,
    // not because of an overflow. The height is negative besides.
    QTest::newRow("bmp claiming 2147483647x2147483647 at 1 bit")
        << bmp_header_of(0x7FFFFFFF, -0x7FFFFFFF, 1, 54) << QByteArray() << QSize();
    // Four pixels of 24 bits take 12 bytes, a multiple of four that needs no padding. Three rows
    // need 36 bytes and only 24 follow the headers.
    QTest::newRow("bmp one row short")
        << bmp_header_of(4, 3, 24, 54) + QByteArray(2 * 12, '\0') << QByteArray() << QSize();
    QTest::newRow("bmp 4x3 with its rows")
        << bmp_header_of(4, 3, 24, 54 + 36) + QByteArray(3 * 12, '\0') << QByteArray("bmp")
        << QSize(4, 3);
    // The stored height is -3, yet the size reported has to be 4 x 3.
    QTest::newRow("bmp top-down 4x3")
        << bmp_header_of(4, -3, 24, 54 + 36) + QByteArray(3 * 12, '\0') << QByteArray("bmp")
        << QSize(4, 3);
    // The header reader passes on the claimed size as it stands. Whether a picture that large may
    // be loaded has to be decided by whoever uses the header.
    QTest::newRow("png claiming 2147483647x2147483647")
        << png_bytes(QSize(0x7FFFFFFF, 0x7FFFFFFF), zlib(QByteArray(1, '\0')), {})
        << QByteArray("png") << QSize(0x7FFFFFFF, 0x7FFFFFFF);
    // 65535 is the largest side that the 16-bit fields of a JPEG frame header can state.
    QTest::newRow("jpeg claiming 65535x65535")
        << jpeg_with_frame(QByteArray::fromHex("ffd8ffc0000b080001000101011100ffda0008010100"
                                               "003f00ffd9"),
                           65535, 65535)
        << QByteArray("jpeg") << QSize(65535, 65535);
}

void TestLogoFile::header() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const LogoFileHeader header = read_logo_header(buffer);
    QCOMPARE(header.format, format);
    // The size has a meaning only when a format was recognised.
    if (!format.isEmpty())
        QCOMPARE(header.size, size);
    // The reader must leave the device at its start, whether it accepts the file or not:
    // png_rows_fuzz_findings hands the same buffer straight to read_png_rows_reduced.
    QCOMPARE(buffer.pos(), qint64(0));
}

void TestLogoFile::png_rows_match_the_full_read_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<int>>("filters");
    QTest::addColumn<int>("chunk");
    QTest::newRow("rgb, no filter") << QSize(13, 7) << 3 << QList<int>{0} << 0;
    QTest::newRow("rgb, sub") << QSize(13, 7) << 3 << QList<int>{1} << 0;
    QTest::newRow("rgb, up") << QSize(13, 7) << 3 << QList<int>{2} << 0;
    QTest::newRow("rgb, average") << QSize(13, 7) << 3 << QList<int>{3} << 0;
    QTest::newRow("rgb, paeth") << QSize(13, 7) << 3 << QList<int>{4} << 0;
    // Nine filters over eleven rows: rows 9 and 10 begin the list again with 0 and 1. Each filter
    // so meets a previous row written with a different one, and Paeth also follows itself.
    QTest::newRow("rgba, every filter in turn")
        << QSize(17, 11) << 4 << QList<int>{0, 1, 2, 3, 4, 4, 3, 2, 1} << 0;
    // A filtered row is 29 * 3 + 1 = 88 bytes and the chunks cut the compressed stream, so their
    // borders have no relation to where rows begin.
    QTest::newRow("rgb in data chunks of 7 bytes")
        << QSize(29, 19) << 3 << QList<int>{4, 1, 3, 2} << 7;
    // With no left neighbour and no row above, a, b and c are all 0 and the Paeth prediction is 0.
    QTest::newRow("one pixel") << QSize(1, 1) << 4 << QList<int>{4} << 0;
}

void TestLogoFile::png_rows_match_the_full_read() {
    QFETCH(QSize, size);
    QFETCH(int, channels);
    QFETCH(QList<int>, filters);
    QFETCH(int, chunk);
    const QImage image = patterned(size, channels == 4);
    PngParts parts;
    parts.colour_type = channels == 4 ? 6 : 2;
    parts.data_chunk_size = chunk;
    const QByteArray png = png_bytes(size, zlib(filtered_rows(image, channels, filters)), parts);
    const QImage expected = read_by_qt(png);
    // Shows first that the file built here is one Qt can read. A failed read has size 0 x 0, and
    // comparing with it would say nothing about the row reader.
    QCOMPARE(expected.size(), size);

    // The cover size itself: a factor of 1 and nothing scaled.
    const QImage rows = read_reduced(png, size);
    QCOMPARE(rows.size(), size);
    // An RGB file must not come back with an alpha channel.
    QCOMPARE(rows.hasAlphaChannel(), channels == 4);
    // Converting both sides to one format leaves the row reader free in the format it returns, and
    // fully transparent pixels compare equal whatever colour they carried.
    QCOMPARE(rows.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TestLogoFile::png_rows_reduce_by_blocks_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QSize>("cover");
    QTest::addColumn<int>("factor");
    // The cover times the factor must give exactly the size, here 4 x 3 times 2 for 8 x 6.
    // Otherwise the blocks in the test wouldn't line up with the reader's.
    QTest::newRow("rgb by 2") << QSize(8, 6) << 3 << QSize(4, 3) << 2;
    QTest::newRow("rgba by 2") << QSize(8, 6) << 4 << QSize(4, 3) << 2;
    QTest::newRow("rgb by 5") << QSize(50, 25) << 3 << QSize(10, 5) << 5;
}

void TestLogoFile::png_rows_reduce_by_blocks() {
    QFETCH(QSize, size);
    QFETCH(int, channels);
    QFETCH(QSize, cover);
    QFETCH(int, factor);
    const QImage image = patterned(size, channels == 4);
    PngParts parts;
    parts.colour_type = channels == 4 ? 6 : 2;
    const QImage rows =
        read_reduced(png_bytes(size, zlib(filtered_rows(image, channels, {4})), parts), cover);
    // The loops below take their bounds from the cover, so the size has to be right before any
    // pixel is compared.
    QCOMPARE(rows.size(), cover);
    const QImage reduced = rows.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int n = factor * factor;
    for (int y = 0; y < cover.height(); ++y) {
        for (int x = 0; x < cover.width(); ++x) {
            // The block's mean, each colour weighted by its pixel's alpha.
            int r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < factor; ++j) {
                for (int i = 0; i < factor; ++i) {
                    const QRgb p = image.pixel(x * factor + i, y * factor + j);
                    r += qRed(p) * qAlpha(p);
                    g += qGreen(p) * qAlpha(p);
                    b += qBlue(p) * qAlpha(p);
                    a += qAlpha(p);
                }
            }
            // Dividing by n takes the mean and by 255 undoes the alpha weight, both in one step so
            // that rounding happens once. For four opaque pixels of red 10, 20, 30 and 42 the sum
            // is 26010 and m is 1020; (26010 + 510) / 1020 = 26, so the mean of 25.5 rounds up.
            // With a factor of 5 the sums reach at most 1625625, well inside an int.
            const int m = n * 255;
            const QRgb expected =
                qRgba((r + m / 2) / m, (g + m / 2) / m, (b + m / 2) / m, (a + n / 2) / n);
            // The expected colours are premultiplied, and pixel() gives a premultiplied image's
            // values as they are stored, so the two can be compared directly. No tolerance is
            // allowed here, unlike in the test against smooth scaling.
            QCOMPARE(reduced.pixel(x, y), expected);
        }
    }
}

void TestLogoFile::png_rows_reduce_like_smooth_scaling_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QSize>("cover");
    // 97 / 40 is 2.425 and 61 / 25 is 2.44, so the area under a target pixel ends inside source
    // pixels in both directions.
    QTest::newRow("rgb 97x61 to 40x25") << QSize(97, 61) << 3 << QSize(40, 25);
    QTest::newRow("rgba 97x61 to 40x25") << QSize(97, 61) << 4 << QSize(40, 25);
    // Only the width shrinks, by about 1.25; the height stays as it is.
    QTest::newRow("rgb 301x240 to 241x240") << QSize(301, 240) << 3 << QSize(241, 240);
    // Both sides shrink by 1.04, so little that nearly every target pixel lies on one or two
    // source pixels each way.
    QTest::newRow("rgb 250x1000 to 240x960") << QSize(250, 1000) << 3 << QSize(240, 960);
}

void TestLogoFile::png_rows_reduce_like_smooth_scaling() {
    // Both average the source area under each pixel; they differ in rounding
    // and in how Qt weighs the pixels at a border.
    QFETCH(QSize, size);
    QFETCH(int, channels);
    QFETCH(QSize, cover);
    // Smooth gradients: the pattern's hard edges would differ more at borders.
    QImage image(size, QImage::Format_ARGB32);
    // Red rises with x, green with y and blue with both. For RGBA the alpha goes from 128 at the
    // left edge to 253 at the right of a picture 97 wide.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgba(x * 255 / size.width(), y * 255 / size.height(),
                                 (x + y) * 255 / (size.width() + size.height()),
                                 channels == 4 ? 128 + x * 127 / size.width() : 255));
    PngParts parts;
    parts.colour_type = channels == 4 ? 6 : 2;
    const QImage rows =
        read_reduced(png_bytes(size, zlib(filtered_rows(image, channels, {1, 4})), parts), cover);
    QCOMPARE(rows.size(), cover);
    // Premultiplied before scaling, so that Qt too weighs each colour by its alpha.
    const QImage expected = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                .scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage reduced = rows.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int y = 0; y < cover.height(); ++y) {
        for (int x = 0; x < cover.width(); ++x) {
            const QRgb a = reduced.pixel(x, y), b = expected.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    // The largest difference in any channel of any pixel may be 3 of 255 levels; the message
    // prints it when it is more.
    QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
}

void TestLogoFile::png_rows_refuse_damaged_and_other_kinds_data() {
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<bool>("read");
    // The test passes this same size as the cover, so the factor is 1. Both places have to change
    // together.
    const QSize size(6, 4);
    const QImage image = patterned(size, false);
    // One filter for each of the four rows. The rows take 4 * 19 = 76 bytes, and the counts below
    // rest on that.
    const QByteArray rows = filtered_rows(image, 3, {0, 1, 2, 3});
    const QByteArray good = png_bytes(size, zlib(rows), {});
    QTest::newRow("sound file") << good << true;

    // One colour made transparent: read as alpha 0, as Qt does.
    const QRgb corner = image.pixel(0, 0), next = image.pixel(1, 0);
    // The corner pixel is (0, 0, 0) and its right neighbour (37, 1, 11), so it shows in the pixels
    // which of the two keys was used.
    const QByteArray key = transparency(qRed(corner), qGreen(corner), qBlue(corner));
    PngParts keyed;
    keyed.before_data = key;
    QTest::newRow("rgb with a transparent colour") << png_bytes(size, zlib(rows), keyed) << true;
    // As libpng reads them: the first sound tRNS counts, and an 8-bit
    // pixel is compared with the low byte of each sample.
    const QByteArray other_key = transparency(qRed(next), qGreen(next), qBlue(next));
    keyed.before_data = key + other_key;
    QTest::newRow("two transparent colours: the first")
        << png_bytes(size, zlib(rows), keyed) << true;
    keyed.before_data = damaged(other_key) + key;
    QTest::newRow("a damaged transparent colour, then a sound one")
        << png_bytes(size, zlib(rows), keyed) << true;
    // The samples are 0x1200, 0xFF00 and 0x0100, whose low bytes are the corner's 0, 0, 0.
    // Compared as whole 16-bit samples they would match no pixel.
    keyed.before_data =
        transparency(0x1200 | qRed(corner), 0xFF00 | qGreen(corner), 0x0100 | qBlue(corner));
    QTest::newRow("transparent colour above 255: its low bytes")
        << png_bytes(size, zlib(rows), keyed) << true;
    PngParts ancillary;
    // The length is given because the text holds a zero byte: 7 letters, the zero and 9 more
    // characters make 17. The palette's 6 bytes are two entries of three.
    ancillary.before_data = png_chunk("tEXt", QByteArray("Comment\0made here", 17)) +
                            png_chunk("PLTE", QByteArray(6, '\x7f'));
    QTest::newRow("text and suggested palette skipped")
        << png_bytes(size, zlib(rows), ancillary) << true;

    PngParts split;
    split.data_chunk_size = 5;
    QByteArray bad_crc_early = png_bytes(size, zlib(rows), split);
    const int first_idat = int(bad_crc_early.indexOf("IDAT"));
    // Steps over the 4 letters of the type and the 5 data bytes to the first byte of the CRC. The
    // data itself stays sound, so the checksum alone gives the damage away.
    bad_crc_early[first_idat + 4 + 5] = char(bad_crc_early[first_idat + 4 + 5] ^ 1);
    QTest::newRow("data chunk with a wrong CRC") << bad_crc_early << false;

    // The image data is read to its end: the rows end in the first chunk,
    // the Adler-32 comes in the second.
    const QByteArray stream = zlib(rows);
    PngParts apart;
    // Leaves the four bytes of the Adler-32 for a second chunk.
    apart.data_chunk_size = int(stream.size()) - 4;
    const QByteArray ends_apart = png_bytes(size, stream, apart);
    QTest::newRow("rows and Adler-32 in chunks of their own") << ends_apart << true;
    // The chunks are numbered from IHDR as 0: 1 is the chunk with the rows, 2 the one with the
    // Adler-32 and 3 IEND.
    QTest::newRow("wrong CRC of the data chunk the rows end in")
        << with_crc_damaged(ends_apart, 1) << false;
    QTest::newRow("wrong CRC of a data chunk after the rows")
        << with_crc_damaged(ends_apart, 2) << false;
    QTest::newRow("wrong CRC of IEND") << with_crc_damaged(ends_apart, 3) << false;
    QByteArray wrong_adler = stream;
    wrong_adler[wrong_adler.size() - 1] = char(wrong_adler.back() ^ 1);
    // Qt's reader only warns when it finds this one after the last row.
    QTest::newRow("wrong Adler-32") << png_bytes(size, wrong_adler, apart) << false;
    // All the rows can be unpacked, but the stream never reaches its end.
    QTest::newRow("stream without its Adler-32") << png_bytes(size, stream.chopped(4), {}) << false;
    PngParts after;
    after.after_data = damaged(png_chunk("IDAT", {}));
    QTest::newRow("empty data chunk after the stream with a wrong CRC")
        << png_bytes(size, stream, after) << false;
    // A tEXt chunk is ancillary, so its damage doesn't matter, and the empty data chunk after it
    // is sound and adds nothing.
    after.after_data = damaged(png_chunk("tEXt", QByteArray("a\0b", 3))) + png_chunk("IDAT", {});
    QTest::newRow("damaged text and an empty data chunk after the data")
        << png_bytes(size, stream, after) << true;
    // The capital first letter marks the chunk as critical: a reader that doesn't know it may not
    // skip it.
    after.after_data = png_chunk("ZZZZ", "?");
    QTest::newRow("unknown critical chunk after the data")
        << png_bytes(size, stream, after) << false;
    PngParts cut;
    cut.end = false;
    QTest::newRow("no IEND") << png_bytes(size, stream, cut) << false;
    // Data past the last row is ignored, as libpng ignores it, up to as much
    // as the rows themselves.
    QTest::newRow("data past the last row, bytes past the stream")
        << png_bytes(size, zlib(rows + rows.left(7)) + "??", {}) << true;
    // The rows are 76 bytes and 77 more follow, one over what is let through.
    QTest::newRow("more data past the last row than the rows")
        << png_bytes(size, zlib(rows + rows + "?"), {}) << false;
    // A filtered row is 19 bytes, so the stream is valid but ends after three of the four rows.
    QTest::newRow("rows end early")
        << png_bytes(size, zlib(rows.left(rows.size() - 19)), {}) << false;
    QByteArray unknown_filter = rows;
    // Byte 0 is the first row's filter number; only 0 to 4 are defined.
    unknown_filter[0] = 5;
    QTest::newRow("unknown filter") << png_bytes(size, zlib(unknown_filter), {}) << false;
    QByteArray broken_stream = zlib(rows);
    // The low four bits name the compression method: 10 here, where deflate is 8.
    broken_stream[0] = char(0x7A); // not a deflate stream's header
    QTest::newRow("broken stream") << png_bytes(size, broken_stream, {}) << false;
    PngParts sixteen;
    sixteen.bit_depth = 16;
    // Four 16-bit rows need 4 * 37 = 148 bytes and the doubled rows give 152, so the file isn't
    // refused for want of data.
    QTest::newRow("16-bit") << png_bytes(size, zlib(rows + rows), sixteen) << false;
    PngParts interlaced;
    interlaced.interlace = 1;
    QTest::newRow("interlaced") << png_bytes(size, zlib(rows), interlaced) << false;
    PngParts grey;
    grey.colour_type = 0;
    QTest::newRow("grey") << png_bytes(size, zlib(rows), grey) << false;
    PngParts critical;
    critical.before_data = png_chunk("ZZZZ", "?");
    QTest::newRow("unknown critical chunk") << png_bytes(size, zlib(rows), critical) << false;
    critical.before_data = png_chunk("PLTE", "abc") + png_chunk("PLTE", "abc");
    QTest::newRow("second suggested palette") << png_bytes(size, zlib(rows), critical) << false;
    // PLTE is a critical chunk by its capital letter, even where it is only a suggestion, so
    // damage to it isn't passed over as it is for tRNS.
    critical.before_data = damaged(png_chunk("PLTE", "abc"));
    QTest::newRow("damaged suggested palette") << png_bytes(size, zlib(rows), critical) << false;
    // PNG wants the palette before tRNS; both chunks are sound and only their order is wrong.
    critical.before_data = key + png_chunk("PLTE", "abc");
    QTest::newRow("suggested palette after the transparent colour")
        << png_bytes(size, zlib(rows), critical) << false;
    critical.before_data = png_chunk("tE1t", "?");
    QTest::newRow("chunk type not all letters") << png_bytes(size, zlib(rows), critical) << false;
    QTest::newRow("not a png") << QByteArray("GIF89a") + QByteArray(40, '\0') << false;
    // One side short is enough: 5 is under the cover's 6, while the height of 4 fits.
    QTest::newRow("smaller than the cover")
        << png_bytes(QSize(5, 4), zlib(filtered_rows(patterned({5, 4}, false), 3, {0})), {})
        << false;
}

void TestLogoFile::png_rows_refuse_damaged_and_other_kinds() {
    QFETCH(QByteArray, png);
    QFETCH(bool, read);
    const QImage rows = read_reduced(png, QSize(6, 4));
    QCOMPARE(!rows.isNull(), read);
    // A refused file isn't compared with Qt's read, because Qt accepts some of them, such as the
    // one with the wrong Adler-32.
    if (read)
        QCOMPARE(rows.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 read_by_qt(png).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TestLogoFile::png_rows_fuzz_findings_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QList<int>>("alphas"); // of the first row, when read
    // A 4 x 2 picture whose rows end in a chunk with a wrong CRC; the
    // Adler-32 in the chunk after it is wrong too.
    QTest::newRow("last data chunk damaged")
        << "png_rows_last_data_chunk_damaged" << false << QList<int>{};
    // 2 x 1, each pixel the colour of one of two tRNS chunks: the first counts.
    QTest::newRow("transparent colour twice")
        << "png_rows_transparent_colour_twice" << true << QList<int>{0, 255};
    // 2 x 1, the first pixel (1, 2, 3) and the key (0x0101, 2, 3).
    QTest::newRow("transparent colour above 255")
        << "png_rows_transparent_colour_above_255" << true << QList<int>{0, 255};
}

void TestLogoFile::png_rows_fuzz_findings() {
    QFETCH(QString, name);
    QFETCH(bool, read);
    QFETCH(QList<int>, alphas);
    QFile file(QStringLiteral(ZORVEX_FUZZ_REPRODUCERS "/logo/") + name);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray png = file.readAll();
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    const LogoFileHeader header = read_logo_header(buffer);
    // The loader's choice of the row reader must apply to these files, or the call below would
    // test a path they don't take.
    QVERIFY(header.reads_reduced);
    // The buffer isn't rewound in between. The picture's own size as the cover gives a factor of
    // 1, so the pixels can be compared with Qt's one by one.
    const QImage rows = read_png_rows_reduced(buffer, header.size);
    const QImage full = read_by_qt(png);
    QCOMPARE(!rows.isNull(), read);
    // Here Qt's reader has to agree on the refusals as well.
    QCOMPARE(!full.isNull(), read);
    if (!read)
        return;
    QCOMPARE(rows.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             full.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    for (int x = 0; x < alphas.size(); ++x)
        QCOMPARE(qAlpha(rows.pixel(x, 0)), alphas[x]);
}

void TestLogoFile::damaged_last_row_of_a_picture_read_row_by_row_is_refused() {
    // 8192 x 4097 is just over the reader's limit as 32-bit pixels, so the
    // loader reads it row by row, as it would a damaged 8-bit RGB photo over
    // 32 Mi pixels; the damage is in its last row, after the rows that fill
    // the cover have all been read.
    const QSize size(8192, 4097);
    // Guards the premise of the test: with a higher limit the picture would be read whole, and the
    // test would pass without touching the row reader. The picture takes 134250496 bytes as 32-bit
    // pixels.
    QVERIFY(qint64(size.width()) * size.height() * 4 > qint64(LOGO_READ_LIMIT_MB) * 1024 * 1024);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Gives the path of the written file, or an empty string when opening or writing failed, which
    // is checked once for both files below. The file is closed, and its bytes flushed, when the
    // lambda returns.
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        return written ? file.fileName() : QString();
    };
    const QString sound = write(QStringLiteral("sound.png"),
                                png_grey_with_last_row(size.width(), size.height(), false));
    const QString broken = write(QStringLiteral("damaged.png"),
                                 png_grey_with_last_row(size.width(), size.height(), true));
    QVERIFY(!sound.isEmpty() && !broken.isEmpty());
    // The crop dialog's square and its budget for the picture it holds.
    constexpr int SIDE = 240;
    constexpr qint64 BUDGET = qint64(128) * 1024 * 1024;
    const QImage read = read_logo_image(sound, SIDE, BUDGET);
    // The shorter side fills the square and the longer keeps the proportion, rounded down: 240 *
    // 8192 / 4097 is 479.88, so the width is 479.
    QCOMPARE(read.size(), QSize(SIDE * size.width() / size.height(), SIDE));
    QCOMPARE(read.pixel(0, 0), qRgb(0x80, 0x80, 0x80));
    // The sound twin was read just before with the same size and budget, so only the damaged row
    // can be the reason for this refusal.
    QVERIFY(read_logo_image(broken, SIDE, BUDGET).isNull());
}

void TestLogoFile::refusal_says_why_data() {
    QTest::addColumn<QString>("kind"); // "file" (the bytes), or what stands at the name
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("refusal");
    const auto row = [](const char* name, const char* kind, const QByteArray& bytes,
                        LogoRefusal refusal) {
        // The enum travels as an int, so QFETCH and QCOMPARE need no registered type for it.
        QTest::newRow(name) << QString::fromLatin1(kind) << bytes << int(refusal);
    };
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::darkGreen);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(small.save(&buffer, "png"));
    const QByteArray png = buffer.data();
    row("a sound picture", "file", png, LogoRefusal::None);
    row("no file by the name", "missing", {}, LogoRefusal::Missing);
    row("a folder", "folder", {}, LogoRefusal::NotRegularFile);
#ifdef Q_OS_UNIX
    // Opened as a file, a pipe would wait for a writer for ever.
    row("a named pipe", "fifo", {}, LogoRefusal::NotRegularFile);
    row("may not be read", "unreadable", png, LogoRefusal::NoPermission);
#endif
    row("text", "file", "{\"pages\": {}}", LogoRefusal::NotAPicture);
    row("empty", "file", {}, LogoRefusal::NotAPicture);
    // 20 bytes hold the signature, the length and type of IHDR and just its width. The signature
    // is enough to know it for a PNG, so the answer is Damaged and not NotAPicture.
    row("a PNG cut in its header", "file", png.left(20), LogoRefusal::Damaged);
    // The image data zeroed, its chunk's length and the rest left as they
    // were: the header reads, the pixels don't.
    QByteArray zeroed = png;
    // The data starts after the 4 letters of the type, and the chunk's length stands 8 bytes
    // before it. As many zeros go in as bytes come out, so the chunks behind stay where they were.
    const qsizetype data = zeroed.indexOf("IDAT") + 4;
    zeroed.replace(data, qFromBigEndian<quint32>(zeroed.constData() + data - 8),
                   QByteArray(qFromBigEndian<quint32>(zeroed.constData() + data - 8), '\0'));
    row("a PNG whose pixels don't decode", "file", zeroed, LogoRefusal::Damaged);
    // 9000 is over 8192 on both sides, and 81000000 pixels are more than the 67108864 of 8192 x
    // 8192.
    row("over 8192 x 8192", "file", png_of_zeros(9000, 9000, 8, 2), LogoRefusal::TooLarge);
}

void TestLogoFile::refusal_says_why() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(int, refusal);
#ifdef Q_OS_UNIX
    // Root reads any file: the row runs again as nobody.
    if (kind == QLatin1String("unreadable") && geteuid() == 0) {
        RERUN_AS_NOBODY();
        return;
    }
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    const QByteArray name = QFile::encodeName(path);
    // For "missing" no branch applies and nothing is created at the path.
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
#ifdef Q_OS_UNIX
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
#endif
    } else if (kind != QLatin1String("missing")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Closed before the loader opens it, so that no bytes are left in this object's buffer.
        file.close();
        if (kind == QLatin1String("unreadable"))
            QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
    }
#ifdef Q_OS_UNIX
    PipeRescuer rescuer(path);
#endif
    // Starts as a value that only the "over 8192 x 8192" row expects, so in the other rows a
    // loader that forgets to set it is caught, on success too.
    LogoRefusal why = LogoRefusal::TooLarge;
    const QImage image = read_logo_image(path, 240, qint64(128) * 1024 * 1024, &why);
#ifdef Q_OS_UNIX
    QVERIFY(!rescuer.stop());
#endif
    QCOMPARE(int(why), refusal);
    // An image comes back exactly when the reason is None; a refusal with a picture, or a null
    // image without a reason, fails.
    QCOMPARE(image.isNull(), refusal != int(LogoRefusal::None));
}

// A core application is enough, since QImage and its readers need no window system.
QTEST_GUILESS_MAIN(TestLogoFile)
#include "test_logo_file.moc"
