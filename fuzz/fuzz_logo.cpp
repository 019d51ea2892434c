// The owner logo: the bytes are a logo file opened in the crop dialog, which
// is painted, dragged, zoomed in and out and confirmed; the result must be
// the gauge's 240 x 240 RGB565 picture.
#include "fuzz_support.h"

#include "app/photo_crop_dialog.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <stdexcept>

namespace {

void mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void wheel(QWidget& widget, int steps) {
    const QPointF at(120, 120);
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_init();
    const QString path = fuzz_file("logo", data, size);
    std::unique_ptr<CropDialog> dialog;
    try {
        dialog = std::make_unique<CropDialog>(path);
    } catch (const std::runtime_error&) {
        return 0; // "Imagem inválida ou não carregada"
    }
    dialog->grab();
    mouse(*dialog, QEvent::MouseButtonPress, {120, 120}, Qt::LeftButton);
    mouse(*dialog, QEvent::MouseMove, {40, 200}, Qt::LeftButton);
    mouse(*dialog, QEvent::MouseMove, {230, 10}, Qt::LeftButton);
    mouse(*dialog, QEvent::MouseButtonRelease, {230, 10}, Qt::NoButton);
    wheel(*dialog, 3);
    dialog->grab();
    mouse(*dialog, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    mouse(*dialog, QEvent::MouseMove, {239, 239}, Qt::LeftButton);
    mouse(*dialog, QEvent::MouseButtonRelease, {239, 239}, Qt::NoButton);
    wheel(*dialog, -10);
    dialog->grab();
    dialog->on_confirm();
    const std::optional<QByteArray> logo = dialog->get_rgb565_buffer();
    fuzz_require(logo && logo->size() == CROP_SIZE * CROP_SIZE * 2,
                 "a confirmed logo is 240 x 240 RGB565 pixels");
    return 0;
}
