// Reading a logo file without a window: the header reader's checks, and the
// PNG rows read one at a time and reduced, against Qt's own full read.
#include "logo/logo_file.h"
#include "support/logo_files.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

namespace {

// Every pixel different from its neighbours, with alpha varying too when
// `alpha` is set.
QImage patterned(QSize size, bool alpha) {
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        // ARGB32 holds one QRgb per pixel, so a row can be written as an array. Pixel (1, 0) gets
        // red 37, green 1 and blue 11, with alpha 17 or 255.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgba((x * 37 + y * 3) % 256, (y * 53 + x) % 256, (x * 11 + y * 29) % 256,
                            alpha ? (x * 17 + y * 41) % 256 : 255);
    }
    return image;
}

// PNG's Paeth predictor: of left a, above b and above-left c, the one nearest to a + b - c, with
// ties going to a, then b. For 10, 20 and 12 the estimate is 18, the distances are 8, 2 and 6, and
// the result is 20. The decoder uses the same tie order, so it must not change.
int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The image's rows as 8-bit RGB or RGBA samples, row y filtered with
// filters[y % size] (0 none, 1 sub, 2 up, 3 average, 4 Paeth).
QByteArray filtered_rows(const QImage& image, int channels, const QList<int>& filters) {
    // Bytes of one row without its filter byte. A 6x4 RGB image has n = 18, so the result is 4 *
    // 19 = 76 bytes.
    const int n = image.width() * channels;
    // PNG takes the row above the first one as all zero.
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
        const int filter = filters[y % filters.size()];
        out.append(char(filter));
        for (int i = 0; i < n; ++i) {
            // The left neighbour is the same channel of the pixel before, so it lies `channels`
            // bytes back, and is 0 for the first pixel. quint8 keeps samples above 127 from
            // turning negative where char is signed.
            const int a = i >= channels ? quint8(raw[i - channels]) : 0, b = quint8(previous[i]),
                      c = i >= channels ? quint8(previous[i - channels]) : 0;
            // The average is taken on ints, so 200 and 100 give 150 without wrapping at 256.
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? paeth(a, b, c)
                                                : 0;
            // The difference wraps modulo 256, as PNG defines it: 5 predicted as 10 is stored as
            // 251, and 251 + 10 gives 5 again in the decoder.
            out.append(char(quint8(raw[i]) - predicted));
        }
        // Prediction works on the unfiltered bytes, so raw is kept here and not what was appended
        // to out.
        previous = raw;
    }
    return out;
}

// What the header claims and how the chunks are laid out; the defaults describe plain 8-bit RGB.
// The fields don't alter the row data, so the caller supplies a matching stream, or a mismatched
// one on purpose.
struct PngParts {
    int colour_type = 2;
    int bit_depth = 8;
    int interlace = 0;
    QByteArray before_data;  // chunks between IHDR and the image data
    int data_chunk_size = 0; // 0: the stream in one IDAT chunk
};

QByteArray png_bytes(QSize size, const QByteArray& stream, const PngParts& parts) {
    // Bytes 10 and 11, the compression and filter methods, stay 0, the only value PNG defines for
    // them.
    QByteArray ihdr(13, '\0');
    qToBigEndian(quint32(size.width()), ihdr.data());
    qToBigEndian(quint32(size.height()), ihdr.data() + 4);
    ihdr[8] = char(parts.bit_depth);
    ihdr[9] = char(parts.colour_type);
    ihdr[12] = char(parts.interlace);
    QByteArray png =
        QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + parts.before_data;
    // A stream of 12 bytes with a step of 5 gives chunks of 5, 5 and 2, as mid() stops at the end.
    // For an empty stream the step is 0, but the loop then never runs.
    const int step = parts.data_chunk_size > 0 ? parts.data_chunk_size : int(stream.size());
    for (int at = 0; at < stream.size(); at += step)
        png += png_chunk("IDAT", stream.mid(at, step));
    return png + png_chunk("IEND", {});
}

// PNG wants the bare zlib stream, while qCompress puts a four-byte uncompressed length before it.
QByteArray zlib(const QByteArray& bytes) {
    return qCompress(bytes, 6).mid(4); // without Qt's length in front
}

// Runs the reader under test on bytes in memory. `cover` is the size the image is reduced to, and
// a null image means the file was refused.
QImage read_reduced(const QByteArray& png, QSize cover) {
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    return read_png_rows_reduced(buffer, cover);
}

// The reference result. The format is named, so the bytes are read as PNG; a failed read gives a
// null image.
QImage read_by_qt(const QByteArray& png) {
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, "png").read();
}

// A 14-byte file header and a 40-byte info header, with the pixels said to start at byte 54.
// Fields left at 0 include the compression, meaning plain rows. A negative height means the rows
// are stored top-down. No rows are added and nothing is checked, so callers can claim more than
// they supply.
QByteArray bmp_header_of(qint32 width, qint32 height, quint16 bits, quint32 file_size) {
    QByteArray bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian(file_size, bmp.data() + 2);
    qToLittleEndian(quint32(54), bmp.data() + 10);
    qToLittleEndian(quint32(40), bmp.data() + 14);
    qToLittleEndian(width, bmp.data() + 18);
    qToLittleEndian(height, bmp.data() + 22);
    qToLittleEndian(quint16(1), bmp.data() + 26);
    qToLittleEndian(bits, bmp.data() + 28);
    return bmp;
}

} // namespace

// Qt Test fills each test from the function of the same name ending in _data and runs it once per
// row.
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
};

// An empty format marks a file the header reader must refuse.
void TestLogoFile::header_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    // 54 bytes claiming rows of 8 GiB, 2147483647 of them: the rows' size
    // passes 2^63.
    QTest::newRow("bmp claiming 2147483647x2147483647 at 32 bits")
        << bmp_header_of(0x7FFFFFFF, 0x7FFFFFFF, 32, 54) << QByteArray() << QSize();
    // At 1 bit a row takes 2^28 bytes, so the total of about 2^59 fits in 64 bits. This one must
    // fail for being far larger than the file, not for overflowing.
    QTest::newRow("bmp claiming 2147483647x2147483647 at 1 bit")
        << bmp_header_of(0x7FFFFFFF, -0x7FFFFFFF, 1, 54) << QByteArray() << QSize();
    // Four pixels of 3 bytes make 12, already a multiple of 4, so the rows have no padding. Three
    // rows need 36 bytes and only 24 are there.
    QTest::newRow("bmp one row short")
        << bmp_header_of(4, 3, 24, 54) + QByteArray(2 * 12, '\0') << QByteArray() << QSize();
    QTest::newRow("bmp 4x3 with its rows")
        << bmp_header_of(4, 3, 24, 54 + 36) + QByteArray(3 * 12, '\0') << QByteArray("bmp")
        << QSize(4, 3);
    // The height is stored as -3 but must be reported as 3.
    QTest::newRow("bmp top-down 4x3")
        << bmp_header_of(4, -3, 24, 54 + 36) + QByteArray(3 * 12, '\0') << QByteArray("bmp")
        << QSize(4, 3);
    // Unlike the BMP rows, a PNG's claimed size is reported as it stands, since compressed data
    // doesn't show from its length how many rows it holds.
    QTest::newRow("png claiming 2147483647x2147483647")
        << png_bytes(QSize(0x7FFFFFFF, 0x7FFFFFFF), zlib(QByteArray(1, '\0')), {})
        << QByteArray("png") << QSize(0x7FFFFFFF, 0x7FFFFFFF);
    // 65535 is the most a JPEG frame's 16-bit height and width can hold.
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
    // For a refused file only the empty format is promised, so its size is not compared.
    if (!format.isEmpty())
        QCOMPARE(header.size, size);
    // The reader must leave the device at its start, so that the same device can then be decoded
    // from the first byte.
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
    // Nine filters over eleven rows: rows 9 and 10 start the list again with 0 and 1.
    QTest::newRow("rgba, every filter in turn")
        << QSize(17, 11) << 4 << QList<int>{0, 1, 2, 3, 4, 4, 3, 2, 1} << 0;
    // A filtered row is 29 * 3 + 1 = 88 bytes, so the compressed stream is handed over in pieces
    // that have nothing to do with where rows end.
    QTest::newRow("rgb in data chunks of 7 bytes")
        << QSize(29, 19) << 3 << QList<int>{4, 1, 3, 2} << 7;
    // The single pixel has no neighbours, so each Paeth prediction is 0.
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
    // Checks the test's own encoder first: if Qt can't read the file, the image is null and its
    // size differs.
    QCOMPARE(expected.size(), size);

    // The cover size itself: a factor of 1 and nothing scaled.
    const QImage rows = read_reduced(png, size);
    QCOMPARE(rows.size(), size);
    QCOMPARE(rows.hasAlphaChannel(), channels == 4);
    // QImages of different formats compare unequal, so both are converted. Premultiplying also
    // clears the colour of fully transparent pixels, which then can't cause a difference.
    QCOMPARE(rows.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// Size divided by cover is the same whole number both ways, such as 50 / 10 = 25 / 5 = 5, so each
// result pixel is exactly one block and can be worked out by hand.
void TestLogoFile::png_rows_reduce_by_blocks_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QSize>("cover");
    QTest::addColumn<int>("factor");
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
    QCOMPARE(rows.size(), cover);
    // For this format pixel() returns the stored, premultiplied values, which is the form
    // `expected` is built in.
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
            // Each colour sum holds colour times alpha, so dividing by n * 255 gives the
            // premultiplied mean; adding half the divisor rounds to nearest. With factor 2, one
            // opaque pixel of red 200 and three transparent ones give r = 51000, m = 1020 and red
            // 50, with alpha (255 + 2) / 4 = 64.
            const int m = n * 255;
            const QRgb expected =
                qRgba((r + m / 2) / m, (g + m / 2) / m, (b + m / 2) / m, (a + n / 2) / n);
            QCOMPARE(reduced.pixel(x, y), expected);
        }
    }
}

// Ratios that are not whole numbers: 97 / 40 is 2.425 and 250 / 240 just over 1. The 301x240 row
// shrinks in width only.
void TestLogoFile::png_rows_reduce_like_smooth_scaling_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QSize>("cover");
    QTest::newRow("rgb 97x61 to 40x25") << QSize(97, 61) << 3 << QSize(40, 25);
    QTest::newRow("rgba 97x61 to 40x25") << QSize(97, 61) << 4 << QSize(40, 25);
    QTest::newRow("rgb 301x240 to 241x240") << QSize(301, 240) << 3 << QSize(241, 240);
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
    // Alpha runs from 128 up to at most 254, so it varies without reaching fully transparent.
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
    // Scaled in premultiplied form, so that Qt too weighs colours by their alpha.
    const QImage expected = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                .scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage reduced = rows.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The largest difference in any channel of any pixel, printed when the test fails. Up to 3
    // steps of 255 pass.
    int worst = 0;
    for (int y = 0; y < cover.height(); ++y) {
        for (int x = 0; x < cover.width(); ++x) {
            const QRgb a = reduced.pixel(x, y), b = expected.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
}

void TestLogoFile::png_rows_refuse_damaged_and_other_kinds_data() {
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<bool>("read");
    // The same size as the cover the test asks for, so accepted files come back unscaled and can
    // be compared with Qt's read.
    const QSize size(6, 4);
    const QImage image = patterned(size, false);
    const QByteArray rows = filtered_rows(image, 3, {0, 1, 2, 3});
    const QByteArray good = png_bytes(size, zlib(rows), {});
    QTest::newRow("sound file") << good << true;

    // One colour made transparent: read as alpha 0, as Qt does.
    const QRgb corner = image.pixel(0, 0);
    // For RGB, tRNS holds three big-endian 16-bit samples; an 8-bit colour sits in the low byte of
    // each.
    QByteArray key(6, '\0');
    qToBigEndian(quint16(qRed(corner)), key.data());
    qToBigEndian(quint16(qGreen(corner)), key.data() + 2);
    qToBigEndian(quint16(qBlue(corner)), key.data() + 4);
    PngParts keyed;
    keyed.before_data = png_chunk("tRNS", key);
    QTest::newRow("rgb with a transparent colour") << png_bytes(size, zlib(rows), keyed) << true;
    PngParts ancillary;
    // The length is given because the text contains a NUL: 7 + 1 + 9 = 17 bytes. The palette has
    // two entries of three bytes, and in an RGB file it is only a suggestion.
    ancillary.before_data = png_chunk("tEXt", QByteArray("Comment\0made here", 17)) +
                            png_chunk("PLTE", QByteArray(6, '\x7f'));
    QTest::newRow("text and suggested palette skipped")
        << png_bytes(size, zlib(rows), ancillary) << true;

    PngParts split;
    split.data_chunk_size = 5;
    QByteArray bad_crc_early = png_bytes(size, zlib(rows), split);
    const int first_idat = int(bad_crc_early.indexOf("IDAT"));
    // Past the 4 bytes of the type and 5 of data lies the first CRC byte. The image data stays
    // intact, so only a CRC check on this early chunk can refuse the file.
    bad_crc_early[first_idat + 4 + 5] = char(bad_crc_early[first_idat + 4 + 5] ^ 1);
    QTest::newRow("data chunk with a wrong CRC") << bad_crc_early << false;
    // 19 bytes are one whole filtered row, so the zlib stream ends properly but holds three rows
    // instead of four.
    QTest::newRow("rows end early")
        << png_bytes(size, zlib(rows.left(rows.size() - 19)), {}) << false;
    QByteArray unknown_filter = rows;
    // Byte 0 is the first row's filter byte, and PNG defines only 0 to 4.
    unknown_filter[0] = 5;
    QTest::newRow("unknown filter") << png_bytes(size, zlib(unknown_filter), {}) << false;
    QByteArray broken_stream = zlib(rows);
    broken_stream[0] = char(0x7A); // not a deflate stream's header
    QTest::newRow("broken stream") << png_bytes(size, broken_stream, {}) << false;
    PngParts sixteen;
    sixteen.bit_depth = 16;
    // A 16-bit row needs 1 + 36 bytes, 148 for four rows, and the doubled data has 152. The
    // refusal must come from the bit depth, not from missing data.
    QTest::newRow("16-bit") << png_bytes(size, zlib(rows + rows), sixteen) << false;
    PngParts interlaced;
    interlaced.interlace = 1;
    QTest::newRow("interlaced") << png_bytes(size, zlib(rows), interlaced) << false;
    PngParts grey;
    grey.colour_type = 0;
    QTest::newRow("grey") << png_bytes(size, zlib(rows), grey) << false;
    PngParts critical;
    // A capital first letter marks a PNG chunk as critical: a reader that doesn't know it must
    // give up, where it may skip one like tEXt.
    critical.before_data = png_chunk("ZZZZ", "?");
    QTest::newRow("unknown critical chunk") << png_bytes(size, zlib(rows), critical) << false;
    QTest::newRow("not a png") << QByteArray("GIF89a") + QByteArray(40, '\0') << false;
    // A sound file, but 5 pixels wide against a cover of 6: the reader only reduces and never
    // enlarges.
    QTest::newRow("smaller than the cover")
        << png_bytes(QSize(5, 4), zlib(filtered_rows(patterned({5, 4}, false), 3, {0})), {})
        << false;
}

void TestLogoFile::png_rows_refuse_damaged_and_other_kinds() {
    QFETCH(QByteArray, png);
    QFETCH(bool, read);
    const QImage rows = read_reduced(png, QSize(6, 4));
    QCOMPARE(!rows.isNull(), read);
    // An accepted file must also have the right pixels, not merely give an image.
    if (read)
        QCOMPARE(rows.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 read_by_qt(png).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// QImage and QBuffer need no GUI application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestLogoFile)
#include "test_logo_file.moc"
