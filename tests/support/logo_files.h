// Logo image files made at run time for tests and benchmarks: PNG chunks,
// PNGs of any size that cost almost nothing to make, and JPEG headers
// rewritten to claim other frames.
#pragma once

#include <QByteArray>
#include <QtGlobal>

quint32 png_crc32(const QByteArray& bytes);
// One chunk: length, type, data, CRC.
QByteArray png_chunk(const char* type, const QByteArray& data);
// A complete PNG of `width` x `height` all-zero pixels of the given bit depth
// and colour type, its zlib stream written directly (one literal, then the
// longest back-references), so even 8192 x 8192 16-bit RGBA takes a few MB
// and no pixel buffer.
QByteArray png_of_zeros(quint32 width, quint32 height, int bit_depth, int colour_type);
// An 8-bit RGB PNG of `width` x `height` pixels of one grey (0x80), its
// image data one zlib stream in IDAT chunks of 8 KiB but the last two: one
// holds the last row, stored as it is, and one the Adler-32. With
// `last_row_inverted` that row's samples are inverted in the file after the
// CRCs and the Adler-32 were computed, as damage on the way or on the disk
// would: a picture that still decodes, to a white last row, from a file
// whose checks fail.
QByteArray png_grey_with_last_row(quint32 width, quint32 height, bool last_row_inverted);
// The JPEG with its frame header rewritten: another declared size, and when
// `full_resolution_colour` every component sampled 1 x 1 (4:4:4).
QByteArray jpeg_with_frame(QByteArray jpeg, quint16 width, quint16 height,
                           bool full_resolution_colour = false);
