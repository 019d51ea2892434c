// The window icon and the gauge face as the program shows them. Their pixels
// are decoded from the embedded artwork (":/Images/icon.ico",
// ":/Images/K7Q4X.png") when the program is built and stored as they are
// shown, so showing them needs no image plugin and nothing is unpacked at
// start-up: the images point at the stored pixels. The resources themselves
// stay embedded as they are.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstdint>
#include <span>

// Premultiplied ARGB pixels, row after row.
struct BakedPicture {
    int width;
    int height;
    const std::uint32_t* pixels;
};

// The window icon at each side that window systems ask a window for (the
// sides are listed in src/CMakeLists.txt): the small and large icons at
// 100 %, 125 % and 150 %, and the icon theme's sizes up to 128; each holds the
// pixels that QIcon(":/Images/icon.ico") gives at that side.
extern const std::span<const BakedPicture> BAKED_WINDOW_ICON;
// One picture: the gauge face as QImage(":/Images/K7Q4X.png") decodes it.
extern const std::span<const BakedPicture> BAKED_GAUGE_FACE;

// A read-only image on the stored pixels (nothing is copied).
QImage baked_image(const BakedPicture& picture);

// The icon at the sides above and the face pixmap.
QIcon window_icon();
QPixmap gauge_face();
