// Platforms that don't tell when a window is covered: none ever is.
#include "app/window_occlusion.h"

#include <QCoreApplication>

WindowOcclusion& WindowOcclusion::instance() {
    static QPointer<WindowOcclusion> occlusion;
    if (!occlusion)
        occlusion = new WindowOcclusion(QCoreApplication::instance());
    return *occlusion;
}
