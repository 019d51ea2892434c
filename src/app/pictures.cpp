// The window icon and the gauge face from the pixels baked at build time:
// unpacked straight into the image that the pixmap then takes over.
#include "app/pictures.h"

#include <zlib.h>

QImage baked_image(const BakedPicture& picture) {
    QImage image(picture.width, picture.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.bytesPerLine() != picture.bytes_per_line)
        return {};
    uLongf size = static_cast<uLongf>(image.sizeInBytes());
    if (uncompress(image.bits(), &size, reinterpret_cast<const Bytef*>(picture.packed),
                   static_cast<uLong>(picture.packed_size)) != Z_OK ||
        size != static_cast<uLongf>(image.sizeInBytes()))
        return {};
    return image;
}

QIcon window_icon() {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(baked_image(BAKED_WINDOW_ICON)));
    return icon;
}

QPixmap gauge_face() {
    return QPixmap::fromImage(baked_image(BAKED_GAUGE_FACE));
}
