// The window icon and the gauge face as the program shows them. Their pixels
// are decoded from the embedded artwork (":/Images/icon.ico",
// ":/Images/K7Q4X.png") when the program is built, so showing them needs no
// image plugin; the resources themselves stay embedded as they are.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// Premultiplied 32-bit pixels, zlib-compressed.
struct BakedPicture {
    int width;
    int height;
    int bytes_per_line;
    const char* packed;
    int packed_size;
};

extern const BakedPicture BAKED_WINDOW_ICON;
extern const BakedPicture BAKED_GAUGE_FACE;

// The picture unpacked (a null image if its bytes don't unpack).
QImage baked_image(const BakedPicture& picture);

// The same icon and pixmap as QIcon(":/Images/icon.ico") and
// QPixmap(":/Images/K7Q4X.png") give.
QIcon window_icon();
QPixmap gauge_face();
