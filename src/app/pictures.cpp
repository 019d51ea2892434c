// The window icon and the gauge face from the pixels baked at build time.
#include "pictures.h"

QImage baked_image(const BakedPicture& picture) {
    return QImage(reinterpret_cast<const uchar*>(picture.bits), picture.width, picture.height,
                  picture.bytes_per_line, static_cast<QImage::Format>(picture.format));
}

QIcon window_icon() {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(baked_image(BAKED_WINDOW_ICON)));
    return icon;
}

QPixmap gauge_face() {
    return QPixmap::fromImage(baked_image(BAKED_GAUGE_FACE));
}
