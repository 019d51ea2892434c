// Reading an owner logo file with bounded memory. The file's header is read
// and checked first (declared size, and for PNG and JPEG every chunk or
// segment length against the file's size); a file over the budgets below is
// refused before any pixel is decoded. An accepted file is read in full when
// its full image fits the reader's limit, and reduced to the cover size while
// reading otherwise.
//
// Memory: the decoded image (full, or whole before a reduction in strips) is
// at most LOGO_READ_LIMIT_MB (the reader's own limit is widened to twice that
// for a palette or grey image, which it counts at 4 bytes a pixel); libjpeg's
// whole-image buffers of a progressive or multi-scan JPEG at most
// LOGO_JPEG_BUFFER_LIMIT_MB, and at most two thirds of that while the full
// image is held as well. Beyond that only the reduced image and strips of a
// few rows grow with the file. bench_logo_memory measures the largest
// accepted files (410 MB peak resident for the whole process).
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

class QIODevice;

// Declared pixels a logo file may have: 8192 x 8192 (67.1 Mpx), above the
// 50 Mpx of a phone camera (8160 x 6120, 8192 x 6144).
inline constexpr qint64 LOGO_MAX_PIXELS = qint64(8192) * 8192;
// The image reader's allocation limit while a logo file is read, in MiB, and
// the largest full image, as 32-bit pixels, read without reduction (32 Mi px,
// a 7680 x 4320 picture).
inline constexpr int LOGO_READ_LIMIT_MB = 128;
// libjpeg's whole-image coefficient buffers (2 bytes per sample) of a
// progressive or multi-scan JPEG, in MiB: enough for 8192 x 8192 in full
// colour resolution.
inline constexpr qint64 LOGO_JPEG_BUFFER_LIMIT_MB = 384;

// What the header of a logo file says, before anything is decoded.
struct LogoFileHeader {
    QByteArray format;          // "png", "jpeg" or "bmp"; empty when refused
    QSize size;                 // declared width and height
    qint64 decoder_bytes = 0;   // whole-image buffers of the decoder (JPEG)
    bool reads_reduced = false; // can be read reduced (a PNG row by row, a JPEG in the DCT)
};

// Reads and checks the header; an empty format means the file is refused.
// The device is left at its start.
LogoFileHeader read_logo_header(QIODevice& device);

// Why a logo file gave no image.
enum class LogoRefusal {
    None,
    Missing,        // no file by that name
    NoPermission,   // the file may not be read
    NotRegularFile, // a folder, a pipe or a device
    Unreadable,     // the file couldn't be opened or read otherwise
    NotAPicture,    // not a PNG, JPEG or BMP by its first bytes
    Damaged,        // a PNG, JPEG or BMP whose header or data doesn't hold together
    TooLarge,       // over the pixel or memory budgets
};

// The image of a logo file for a crop square of `side` pixels: the full image
// when it fits the reader's limit, else the image reduced to cover the square
// (its shorter side `side`). Null when the file is refused, unreadable, or
// covering the square would take more than `max_cover_bytes` as 32-bit pixels;
// `why`, when given, then says which (None for an image). The file is opened
// only when it is a regular file: a named pipe or a device is refused without
// waiting on it.
QImage read_logo_image(QIODevice& device, int side, qint64 max_cover_bytes,
                       LogoRefusal* why = nullptr);
QImage read_logo_image(const QString& path, int side, qint64 max_cover_bytes,
                       LogoRefusal* why = nullptr);

// An 8-bit RGB or RGBA PNG without interlacing of at most LOGO_MAX_PIXELS,
// reduced to `cover` (no larger than the picture on either side) by area
// averaging while its rows are inflated one at a time: memory for two rows,
// three rows of sums and the reduced image, whatever the picture's size.
// Null for any other PNG, one whose data ends early, and a damaged one: the
// image data is read to its end before the picture is returned, every CRC
// of its chunks and the Adler-32 of its compressed stream checked, and the
// chunks after it up to IEND. The chunks around it are read as libpng
// reads them (as Qt's reader does for smaller pictures): of several
// transparent colours the first counts, compared by the low byte of each
// sample.
QImage read_png_rows_reduced(QIODevice& device, QSize cover);
