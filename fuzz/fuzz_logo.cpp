// The owner logo: the bytes are a logo file opened in the crop dialog, which
// is painted, dragged, zoomed in and out and confirmed; the result must be
// the gauge's 240 x 240 RGB565 picture. Before that, a small 8-bit RGB or
// RGBA PNG is also read by the row-by-row reader that large ones take, at
// its full size: whatever that reader returns, Qt's reader (which small
// ones take) must read as the same picture, so that a file reads alike on
// either side of the size where the program changes readers. As mutations
// rarely leave a chunk's CRC right, the PNG is compared once more with every
// CRC made right.
#include "fuzz_support.h"

#include "app/photo_crop_dialog.h"
#include "logo/logo_file.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtEndian>

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace {

// Pictures of up to this many pixels are read both ways (4 MiB as 32-bit
// pixels each way).
constexpr qint64 COMPARED_PIXELS = 1 << 20;

QImage premultiplied(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The pixels only: Qt's reader also gives the picture the colour space its
// chunks describe, which the row reader leaves out.
bool same_pixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    const std::size_t row = std::size_t(a.width()) * 4;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), row) != 0)
            return false;
    return true;
}

// The PNG with the CRC of every chunk that ends inside the file made right.
QByteArray with_crcs_right(QByteArray png) {
    for (qsizetype pos = 8; pos + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        if (length > quint32(png.size() - pos - 12))
            break;
        const auto* typed = reinterpret_cast<const Bytef*>(png.constData() + pos + 4);
        qToBigEndian(quint32(crc32(crc32(0, nullptr, 0), typed, uInt(4 + length))),
                     png.data() + pos + 8 + length);
        pos += 12 + qsizetype(length);
    }
    return png;
}

void compare_png_readers(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const LogoFileHeader header = read_logo_header(buffer);
    if (header.format != "png" || !header.reads_reduced ||
        qint64(header.size.width()) * header.size.height() > COMPARED_PIXELS)
        return;
    const QImage rows = read_png_rows_reduced(buffer, header.size);
    if (rows.isNull())
        return; // refused: may be stricter than Qt's reader (a wrong Adler-32 at the end)
    QBuffer again;
    again.setData(bytes);
    again.open(QIODevice::ReadOnly);
    const QImage full = QImageReader(&again, "png").read();
    fuzz_require(!full.isNull(), "a PNG the row reader takes is one Qt's reader takes");
    fuzz_require(same_pixels(premultiplied(rows), premultiplied(full)),
                 "the row reader and Qt's reader give the same picture");
}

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
    const QByteArray bytes = fuzz_bytes(data, size);
    compare_png_readers(bytes);
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        if (const QByteArray right = with_crcs_right(bytes); right != bytes)
            compare_png_readers(right);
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
