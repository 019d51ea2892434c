// The window icon and the gauge face from the pixels baked at build time,
// used where they lie.
#include "app/pictures.h"

QImage baked_image(const BakedPicture& picture) {
    return QImage(reinterpret_cast<const uchar*>(picture.pixels), picture.width, picture.height,
                  picture.width * 4, QImage::Format_ARGB32_Premultiplied);
}

QIcon window_icon() {
    QIcon icon;
    for (const BakedPicture& picture : BAKED_WINDOW_ICON)
        icon.addPixmap(QPixmap::fromImage(baked_image(picture)));
    return icon;
}

QPixmap gauge_face() {
    return QPixmap::fromImage(baked_image(BAKED_GAUGE_FACE.front()));
}
