// The owner logo's crop dialog and photo picker: framing (base image, centred
// offset, drag with clamping, wheel zoom), the picture it produces (RGB565
// bytes, black outside the circle), unreadable and oversized files, and the
// start of the upload action without a gauge.
#include "app/photo_crop_dialog.h"
#include "app/photo_picker.h"
#include "app/xmodem_progress_dialog.h"
#include "app/zorvex_connect.h"
#include "simulator/fake_ports.h"
#include "support/allocation_guard.h"
#include "support/console_capture.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/logo_files.h"
#include "support/picture_pick.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Makes pictures and files, hands them to CropDialog or select_photo(), and compares the dialog's
// scale, offset, pixmaps and output bytes with numbers worked out beforehand. Mouse and wheel
// helpers send events straight to the widget, so many framing tests run on a dialog that is not
// shown; typed keys go to the focused widget and need an active window first. Tests of the whole
// pick queue their answers in a DialogAnswerer before calling select_photo(), because that call
// returns when its dialogs are done. The files share one temporary directory. Many expected
// offsets start from one case: a 1920 x 1080 source covers the 240 square as 426 x 240, centred at
// x = (426 - 240) / 2 = 93.
const QString INVALID = QStringLiteral("Imagem inválida ou não carregada");

// The fill is needed: a QImage made from a size and a format starts with undefined pixels.
QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Every pixel different from its neighbours, so a shifted copy shows.
QImage patterned(QSize size) {
    // Format_RGB32 stores a pixel as one 32-bit QRgb, which is what makes the cast of the scan
    // line below valid. Another format here would need another way of writing the pixels.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 7) % 256, (y * 5) % 256, (x * 3 + y * 11) % 256);
    }
    return image;
}

// The expected conversion, kept apart from the dialog's own so that the two can disagree. It
// truncates: orange (255, 128, 0) gives 0xF800 | 0x0400 | 0 = 0xFC00.
quint16 rgb565_of(QRgb c) {
    return quint16(((qRed(c) & 0xF8) << 8) | ((qGreen(c) & 0xFC) << 3) | (qBlue(c) >> 3));
}

// Two bytes a pixel, high byte first, rows from the top. Pixel (120, 120) starts at byte 2 * (120
// * 240 + 120) = 57840. The casts to quint8 keep a byte above 0x7F from being sign-extended into
// the high bits. No range check, so x and y must lie in 0 to 239.
quint16 pixel_at(const QByteArray& picture, int x, int y) {
    const int i = 2 * (y * CROP_SIZE + x);
    return quint16((quint8(picture[i]) << 8) | quint8(picture[i + 1]));
}

// `button` is the one that caused the event and `buttons` those held during it, so a move passes
// NoButton with the held button beside it. sendEvent() delivers before it returns, so the caller
// can check the dialog on the next line without running an event loop.
void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A press, the pointer moved in a few steps by `by`, a release.
void drag(QWidget* w, QPoint by, Qt::MouseButton button = Qt::LeftButton) {
    // The centre of the circle in dialog coordinates: the 240 square starts at (30, 20), and 30 +
    // 120 = 150, 20 + 120 = 140.
    const QPoint start(150, 140);
    mouse(w, QEvent::MouseButtonPress, start, button, button);
    // Multiplying before dividing makes the last step land on exactly `by`, whatever rounding the
    // earlier ones had. For by = -37 the steps are -9, about -18, -28 and -37, so the total
    // movement is not changed by the split.
    for (int step = 1; step <= 4; ++step)
        mouse(w, QEvent::MouseMove, start + by * step / 4, Qt::NoButton, button);
    mouse(w, QEvent::MouseButtonRelease, start + by, button, Qt::NoButton);
}

// An angle of 120 is one notch of an ordinary wheel. The pixel delta is left empty, so the angle
// is the sole sign of direction the dialog gets.
void wheel(QWidget* w, QPoint angle) {
    const QPointF pos(150, 140);
    QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// Keys as a user types them: each to the widget that has the focus.
void type_keys(const QList<int>& keys) {
    for (const int combined : keys) {
        const QKeyCombination key = QKeyCombination::fromCombined(combined);
        // Looked up again for each key, because the key before may have moved the focus or closed
        // the dialog. It is null while no window of the application is active, which is why
        // callers wait for qWaitForWindowActive() first. A failed QVERIFY marks the test as failed
        // but returns from this helper, not from the caller.
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
    }
}

// Packs key and modifiers into one int, so that a sequence fits the QList<int> columns of the data
// tables; type_keys() unpacks it.
int key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return QKeyCombination(modifiers, k).toCombined();
}

// A PNG of 8-bit samples with the given filtered scan lines (each starts
// with its filter byte), compressed as one stream.
QByteArray png_file(quint32 width, quint32 height, int colour_type, const QByteArray& scanlines,
                    const QByteArray& palette = {}) {
    // The last three bytes stay zero: the standard compression and filter methods, and no
    // interlacing.
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8;
    ihdr[9] = char(colour_type);
    // qCompress() puts a four-byte length before the zlib stream. A PNG decoder expects the bare
    // stream, so those bytes must go.
    const QByteArray idat = qCompress(scanlines, 1).mid(4); // zlib, without Qt's length prefix
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
           (palette.isEmpty() ? QByteArray() : png_chunk("PLTE", palette)) +
           png_chunk("IDAT", idat) + png_chunk("IEND", {});
}

// Claims `width` x `height` pixels and carries the first row only: decoding
// it in full would need the whole claimed size.
QByteArray png_claiming(quint32 width, quint32 height, bool with_palette = false) {
    // A row is one filter byte and then the samples: one index byte a pixel with a palette, three
    // bytes a pixel without. The palette has a single entry, which index 0 of the zeroed row
    // refers to. The width is widened to qsizetype before the product, so that large claims do not
    // wrap.
    if (with_palette)
        return png_file(width, height, 3, QByteArray(1 + qsizetype(width), '\0'),
                        QByteArray("\xFF\x80\x00", 3));
    return png_file(width, height, 2, QByteArray(1 + 3 * qsizetype(width), '\0'));
}

// An 8-bit RGB PNG, left half orange and right half blue.
QByteArray png_halves(int width, int height) {
    // Byte 0 stays zero, the filter type "none", so the samples after it are stored as they are.
    // The same row is repeated for the whole height, which compresses well and keeps an 8000 x
    // 8000 file small.
    QByteArray row(1 + 3 * width, '\0');
    for (int x = 0; x < width; ++x) {
        const bool left = x < width / 2;
        row[1 + 3 * x] = char(left ? 255 : 0);
        row[2 + 3 * x] = char(left ? 128 : 0);
        row[3 + 3 * x] = char(left ? 0 : 255);
    }
    return png_file(width, height, 2, row.repeated(height));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot with the
// suffix _data first, to fill the table its namesake then runs through row by row. The tests read
// members of CropDialog such as offset, scale and base_pixmap directly, so renaming those breaks
// this class too.
class TestCropDialog : public QObject {
    Q_OBJECT

private:
    // Shared by the tests and removed with the test object. A second file of the same name
    // replaces the first, so two tests may share a name if neither relies on the other's contents.
    QTemporaryDir dir;
    // Without a format the writer goes by the file name's suffix, and a quality of -1 leaves the
    // format's default. A failed write ends the whole run through qFatal(), so a full disk is not
    // mistaken for a fault of the dialog.
    QString save(const QString& name, const QImage& image, const char* format = nullptr,
                 int quality = -1) {
        const QString path = dir.filePath(name);
        QImageWriter writer(path, format);
        writer.setQuality(quality);
        if (!writer.write(image))
            qFatal("cannot write %s: %s", qPrintable(path), qPrintable(writer.errorString()));
        return path;
    }
    // The QFile is closed on return, which flushes its buffer, so the caller gets a path whose
    // bytes are already on disk.
    QString write_bytes(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // A dialog for a solid or patterned picture of `size`.
    std::unique_ptr<CropDialog> dialog_for(QSize size, bool pattern = false) {
        // The name holds what decides the contents, size and pattern, as in src_1920x1080p.png.
        // That lets a later call reuse the file instead of encoding a large PNG again. Another
        // variation of the picture would have to go into the name too, or the cached file would be
        // the wrong one.
        const QString name = QStringLiteral("src_%1x%2%3.png")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(pattern ? "p" : "");
        const QString path = QFile::exists(dir.filePath(name))
                                 ? dir.filePath(name)
                                 : save(name, pattern ? patterned(size) : solid(size, Qt::white));
        return std::make_unique<CropDialog>(path);
    }

private slots:
    void construction();
    void base_image_covers_the_square_data();
    void base_image_covers_the_square();
    void small_image_cannot_be_dragged();
    void drag_follows_the_pointer_and_stops_at_the_edges_data();
    void drag_follows_the_pointer_and_stops_at_the_edges();
    void drag_only_with_the_left_button();
    void zoom_in_eleven_steps_then_refused();
    void zoom_out_below_one_is_refused();
    void horizontal_wheel_zooms_out();
    void zoom_keeps_the_square_on_real_pixels();
    void keys_frame_the_picture_data();
    void keys_frame_the_picture();
    void keys_frame_as_the_mouse_does();
    void enter_confirms_escape_cancels_data();
    void enter_confirms_escape_cancels();
    void cancel_gives_no_logo_data();
    void cancel_gives_no_logo();
    void hint_tells_how_to_frame();
    void rgb565_data();
    void rgb565();
    void rgb565_rows_then_pixels();
    void confirm_produces_what_the_circle_shows();
    void paint_veils_outside_the_circle();
    void invalid_files_data();
    void invalid_files();
    void hostile_files_refused_without_large_allocations_data();
    void hostile_files_refused_without_large_allocations();
    void ordinary_photos_read_in_full_and_scaled_smoothly_data();
    void ordinary_photos_read_in_full_and_scaled_smoothly();
    void huge_sources_are_read_reduced_data();
    void huge_sources_are_read_reduced();
    void jpeg_from_another_encoder_is_read();
    void long_strip_is_framed_without_the_full_zoomed_image();
    void select_photo_confirmed();
    void select_photo_given_up_data();
    void select_photo_given_up();
    void select_photo_invalid_file_told_in_a_box();
    void change_photo_without_link_warns_and_opens_no_file_dialog_data();
    void change_photo_without_link_warns_and_opens_no_file_dialog();
};

// Also fixes the starting state the other tests build on: scale 1.0 within 1.0 to 3.0, no drag
// under way and no picture until confirmed. Minimum and maximum equal to the size mean the user
// cannot resize the dialog, so the fixed pixel positions used elsewhere hold.
void TestCropDialog::construction() {
    QWidget parent;
    const QString path = save(QStringLiteral("plain.png"), solid({400, 300}, Qt::white));
    CropDialog d(path, &parent);
    QCOMPARE(d.windowTitle(), QStringLiteral("Recorte circular"));
    QCOMPARE(d.size(), QSize(300, 340));
    QCOMPARE(d.minimumSize(), QSize(300, 340));
    QCOMPARE(d.maximumSize(), QSize(300, 340));
    QCOMPARE(d.parentWidget(), &parent);
    QCOMPARE(d.scale, 1.0);
    QCOMPARE(d.min_scale, 1.0);
    QCOMPARE(d.max_scale, 3.0);
    QVERIFY(!d.last_mouse_pos);
    QVERIFY(!d.get_rgb565_buffer());
    QVERIFY(d.btn_ok);
    QCOMPARE(d.btn_ok->text(), QStringLiteral("Confirmar"));
    // The layout places the button when the dialog is shown, so its position is checked after
    // this.
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The stretch above it keeps the button at the bottom.
    const QRect ok(d.btn_ok->mapTo(&d, QPoint(0, 0)), d.btn_ok->size());
    QVERIFY(ok.top() > 340 / 2);
    QVERIFY(ok.bottom() >= 340 - 30);
}

// `held` is the picture as read, `base` the one scaled until its shorter side is 240, and `offset`
// the square's top left corner within the base. For the portrait, 1920 * 240 / 1080 = 426.67 is
// cut to 426 and leaves (426 - 240) / 2 = 93 above the square.
void TestCropDialog::base_image_covers_the_square_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("held");
    QTest::addColumn<QSize>("base");
    QTest::addColumn<QPoint>("offset");
    // Read in full, then scaled to cover.
    QTest::newRow("landscape") << QSize(1920, 1080) << QSize(1920, 1080) << QSize(426, 240)
                               << QPoint(93, 0);
    QTest::newRow("portrait") << QSize(1080, 1920) << QSize(1080, 1920) << QSize(240, 426)
                              << QPoint(0, 93);
    QTest::newRow("small square") << QSize(100, 100) << QSize(100, 100) << QSize(240, 240)
                                  << QPoint(0, 0);
    QTest::newRow("exact square") << QSize(240, 240) << QSize(240, 240) << QSize(240, 240)
                                  << QPoint(0, 0);
    // One spare column cannot be halved: (241 - 240) / 2 is 0 in whole numbers, so the square
    // takes the left 240 columns.
    QTest::newRow("odd excess") << QSize(241, 240) << QSize(241, 240) << QSize(241, 240)
                                << QPoint(0, 0);
    QTest::newRow("small landscape")
        << QSize(160, 90) << QSize(160, 90) << QSize(426, 240) << QPoint(93, 0);
}

void TestCropDialog::base_image_covers_the_square() {
    QFETCH(QSize, source);
    QFETCH(QSize, held);
    QFETCH(QSize, base);
    QFETCH(QPoint, offset);
    const auto d = dialog_for(source);
    QCOMPARE(d->source_pixmap.size(), held);
    QCOMPARE(d->base_pixmap.size(), base);
    QCOMPARE(d->offset, offset);
    // At scale 1.0 the zoomed size must equal the base, or the offset limits would be wrong before
    // any zoom.
    QCOMPARE(d->zoomed_size(), base);
}

// A 100 x 100 picture is enlarged to exactly 240 x 240. The largest offset is then 240 - 240 = 0
// on both axes, and every drag here is clamped back to where it began.
void TestCropDialog::small_image_cannot_be_dragged() {
    const auto d = dialog_for({100, 100});
    for (const QPoint by : {QPoint(50, 0), QPoint(-50, 0), QPoint(0, 70), QPoint(-30, -40)}) {
        drag(d.get(), by);
        QCOMPARE(d->offset, QPoint(0, 0));
    }
}

void TestCropDialog::drag_follows_the_pointer_and_stops_at_the_edges_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QPoint>("offset");
    // The image follows the pointer: moving it left shows more of the right.
    QTest::newRow("left 40") << QSize(1920, 1080) << QPoint(-40, 0) << QPoint(133, 0);
    // The offset moves against the pointer: 93 - 40 = 53 here and 93 + 40 = 133 in the row above.
    // Its range across is 0 to 426 - 240 = 186, which is where the rows that go past an edge end
    // up.
    QTest::newRow("right 40") << QSize(1920, 1080) << QPoint(40, 0) << QPoint(53, 0);
    QTest::newRow("past the left edge") << QSize(1920, 1080) << QPoint(200, 0) << QPoint(0, 0);
    QTest::newRow("past the right edge") << QSize(1920, 1080) << QPoint(-300, 0) << QPoint(186, 0);
    // The axes are clamped apart from each other. Across, 93 + 20 = 113 is allowed; down, the base
    // is just 240 high, so the offset stays 0.
    QTest::newRow("no room vertically") << QSize(1920, 1080) << QPoint(-20, -60) << QPoint(113, 0);
    QTest::newRow("portrait up 50") << QSize(1080, 1920) << QPoint(0, -50) << QPoint(0, 143);
    QTest::newRow("portrait past the bottom")
        << QSize(1080, 1920) << QPoint(12, -400) << QPoint(0, 186);
    QTest::newRow("portrait past the top") << QSize(1080, 1920) << QPoint(0, 120) << QPoint(0, 0);
}

void TestCropDialog::drag_follows_the_pointer_and_stops_at_the_edges() {
    QFETCH(QSize, source);
    QFETCH(QPoint, by);
    QFETCH(QPoint, offset);
    const auto d = dialog_for(source);
    drag(d.get(), by);
    QCOMPARE(d->offset, offset);
    // The release must clear the remembered position, or the next move without a press would carry
    // on the drag.
    QVERIFY(!d->last_mouse_pos);
}

void TestCropDialog::drag_only_with_the_left_button() {
    const auto d = dialog_for({1920, 1080});
    // A right-button drag leaves both the offset and the remembered position as they were, so the
    // press is ignored as well as the moves.
    drag(d.get(), QPoint(-40, 0), Qt::RightButton);
    QCOMPARE(d->offset, QPoint(93, 0));
    QVERIFY(!d->last_mouse_pos);

    // A release of any button ends the drag.
    mouse(d.get(), QEvent::MouseButtonPress, {150, 140}, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(d->last_mouse_pos, std::optional<QPoint>(QPoint(150, 140)));
    // The right button is released while the left is still held. The drag ends all the same, and
    // the move of 50 pixels that follows, with the left button reported as down, must not shift
    // the picture.
    mouse(d.get(), QEvent::MouseButtonRelease, {150, 140}, Qt::RightButton, Qt::LeftButton);
    QVERIFY(!d->last_mouse_pos);
    mouse(d.get(), QEvent::MouseMove, {100, 140}, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(d->offset, QPoint(93, 0));
}

// A notch multiplies the scale by 1.1. Eleven of them give 1.1^11 = 2.853; a twelfth would give
// 3.138, above max_scale, and is refused outright instead of being cut to 3.0, so the scale stays
// on the 1.1 steps.
void TestCropDialog::zoom_in_eleven_steps_then_refused() {
    const auto d = dialog_for({1920, 1080});
    double expected = 1.0;
    for (int step = 0; step < 11; ++step) {
        wheel(d.get(), {0, 120});
        expected *= 1.1;
        QCOMPARE(d->scale, expected);
    }
    QVERIFY(std::abs(d->scale - 2.853) < 0.001);
    wheel(d.get(), {0, 120});
    QCOMPARE(d->scale, expected);
    // 426 x 2.853 = 1215.4 and 240 x 2.853 = 684.7, in whole pixels of the same aspect ratio.
    QCOMPARE(d->zoomed_size(), QSize(1215, 685));
}

// Zooming out multiplies by 0.9, which does not undo a step of 1.1: 1.1 x 0.9 = 0.99 lies below
// min_scale. The step is refused rather than clamped, so from 1.1 a single notch out cannot get
// back to 1.0.
void TestCropDialog::zoom_out_below_one_is_refused() {
    const auto d = dialog_for({1920, 1080});
    wheel(d.get(), {0, -120});
    QCOMPARE(d->scale, 1.0);
    wheel(d.get(), {0, 120});
    QCOMPARE(d->scale, 1.1);
    wheel(d.get(), {0, -120}); // 0.99
    QCOMPARE(d->scale, 1.1);
}

// A sideways wheel event has a vertical angle of 0. The dialog zooms in for a positive vertical
// angle and treats the rest as zooming out, so this one multiplies by 0.9. Two notches in come
// first, because from 1.0 the step would be refused and prove nothing.
void TestCropDialog::horizontal_wheel_zooms_out() {
    const auto d = dialog_for({1920, 1080});
    wheel(d.get(), {0, 120});
    wheel(d.get(), {0, 120});
    QCOMPARE(d->scale, 1.1 * 1.1);
    wheel(d.get(), {120, 0});
    QCOMPARE(d->scale, 1.1 * 1.1 * 0.9);
}

void TestCropDialog::zoom_keeps_the_square_on_real_pixels() {
    const auto d = dialog_for({1920, 1080});
    wheel(d.get(), {0, 120});
    wheel(d.get(), {0, 120});
    // 426 x 1.21 = 515.46 wide, but the zoomed image keeps its aspect ratio
    // in whole pixels and is 514 wide: the square stops at its last column.
    QCOMPARE(d->zoomed_size(), QSize(514, 290));
    // Far past both edges, so the offset stops at its limits: 514 - 240 = 274 across and 290 - 240
    // = 50 down. Limits taken from the unrounded 515.46 would let the square reach one column
    // beyond the image.
    drag(d.get(), QPoint(-400, -100));
    QCOMPARE(d->offset, QPoint(274, 50));
    QCOMPARE(d->offset.x() + CROP_SIZE, d->zoomed_pixmap().width());

    d->btn_ok->click();
    const QByteArray picture = d->get_rgb565_buffer().value();
    // The picture's edge pixels on the circle show the image, not the fill.
    for (const QPoint p : {QPoint(239, 120), QPoint(120, 239), QPoint(0, 120), QPoint(120, 0)})
        QVERIFY2(pixel_at(picture, p.x(), p.y()) >= 0xC618, // (200, 200, 200) and brighter
                 qPrintable(QStringLiteral("(%1,%2) is %3")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(pixel_at(picture, p.x(), p.y()), 4, 16)));

    // Zooming back out pulls the square back inside the smaller image.
    wheel(d.get(), {0, -120});
    // The scale is now 1.21 x 0.9 = 1.089. The limits shrink to 463 - 240 = 223 and 261 - 240 =
    // 21, and the old offset (274, 50) exceeds both. Zooming must therefore clamp again, or the
    // square would hang over the edge until the next drag.
    QCOMPARE(d->zoomed_size(), QSize(463, 261));
    QCOMPARE(d->offset, QPoint(223, 21));
}

// An arrow moves by 5 pixels and with Shift by 50: from 93, Left gives 98 and Shift+Left 143. Up
// and Left raise the offset, because it is the picture that moves, not the square. Zooming in
// leaves the offset as it is, so the rows that end on a plus keep (93, 0).
void TestCropDialog::keys_frame_the_picture_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<int>("zoom_steps"); // the scale is 1.1 to this power
    const QSize landscape(1920, 1080), portrait(1080, 1920);
    // An arrow moves the picture its way, as dragging it would.
    QTest::newRow("left") << landscape << QList<int>{key(Qt::Key_Left)} << QPoint(98, 0) << 0;
    QTest::newRow("right") << landscape << QList<int>{key(Qt::Key_Right)} << QPoint(88, 0) << 0;
    QTest::newRow("shift left") << landscape << QList<int>{key(Qt::Key_Left, Qt::ShiftModifier)}
                                << QPoint(143, 0) << 0;
    QTest::newRow("no room vertically")
        << landscape << QList<int>{key(Qt::Key_Up), key(Qt::Key_Down)} << QPoint(93, 0) << 0;
    // Two steps of 50 from 93: the first gives 43, and the second would give -7 and stops at 0.
    QTest::newRow("past the left edge")
        << landscape
        << QList<int>{key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Right, Qt::ShiftModifier)}
        << QPoint(0, 0) << 0;
    // Five steps of 50 would reach 343; the limit is 426 - 240 = 186.
    QTest::newRow("past the right edge")
        << landscape << QList<int>(5, key(Qt::Key_Left, Qt::ShiftModifier)) << QPoint(186, 0) << 0;
    QTest::newRow("portrait up") << portrait << QList<int>{key(Qt::Key_Up)} << QPoint(0, 98) << 0;
    QTest::newRow("portrait shift down")
        << portrait << QList<int>{key(Qt::Key_Down, Qt::ShiftModifier)} << QPoint(0, 43) << 0;
    // + and - zoom as the wheel does, within its limits.
    QTest::newRow("plus") << landscape << QList<int>{key(Qt::Key_Plus)} << QPoint(93, 0) << 1;
    QTest::newRow("plus with shift, as typed")
        << landscape << QList<int>{key(Qt::Key_Plus, Qt::ShiftModifier)} << QPoint(93, 0) << 1;
    QTest::newRow("keypad plus") << landscape << QList<int>{key(Qt::Key_Plus, Qt::KeypadModifier)}
                                 << QPoint(93, 0) << 1;
    // On common layouts the plus sign is Shift and the equals key, so the unshifted key counts as
    // a plus too.
    QTest::newRow("equals, the plus key unshifted")
        << landscape << QList<int>{key(Qt::Key_Equal)} << QPoint(93, 0) << 1;
    QTest::newRow("minus at the smallest scale")
        << landscape << QList<int>{key(Qt::Key_Minus)} << QPoint(93, 0) << 0;
    QTest::newRow("keypad minus after plus")
        << landscape << QList<int>{key(Qt::Key_Plus), key(Qt::Key_Minus, Qt::KeypadModifier)}
        << QPoint(93, 0) << 1; // 0.99 is refused
    QTest::newRow("twelve steps in")
        << landscape << QList<int>(12, key(Qt::Key_Plus)) << QPoint(93, 0) << 11;
    // At scale 1.0 the base is exactly 240 high and Up has no effect. After two steps in the image
    // is 290 high, so Up can move it 5 pixels within a limit of 50.
    QTest::newRow("zoomed in, then down")
        << landscape << QList<int>{key(Qt::Key_Plus), key(Qt::Key_Plus), key(Qt::Key_Up)}
        << QPoint(93, 5) << 2;
}

// Unlike the tests that send events straight to the dialog, this one shows and activates it, so
// the keys also pass through whichever child widget has the focus.
void TestCropDialog::keys_frame_the_picture() {
    QFETCH(QSize, source);
    QFETCH(QList<int>, keys);
    QFETCH(QPoint, offset);
    QFETCH(int, zoom_steps);
    const auto d = dialog_for(source);
    d->show();
    QVERIFY(QTest::qWaitForWindowActive(d.get()));
    type_keys(keys);
    QCOMPARE(d->offset, offset);
    // Repeats the multiplication step by step, as the dialog does, so both sides gather the same
    // rounding.
    double scale = 1.0;
    for (int i = 0; i < zoom_steps; ++i)
        scale *= 1.1;
    QCOMPARE(d->scale, scale);
    // Framing keys must neither close the dialog nor produce a picture; that is left to Enter.
    QVERIFY(d->isVisible());
    QVERIFY(!d->get_rgb565_buffer());
}

// The same framing by keys and by the mouse gives the same picture; Enter
// confirms it as the button does.
void TestCropDialog::keys_frame_as_the_mouse_does() {
    const auto by_keys = dialog_for({1920, 1080}, true);
    by_keys->show();
    QVERIFY(QTest::qWaitForWindowActive(by_keys.get()));
    // Left adds 50 + 5 + 5 = 60 and Up 3 x 5 = 15, the same distance as the single drag of (-60,
    // -15) below. The zoom comes first, since without it there is no room to move vertically.
    type_keys({key(Qt::Key_Plus), key(Qt::Key_Plus), key(Qt::Key_Plus),
               key(Qt::Key_Left, Qt::ShiftModifier), key(Qt::Key_Left), key(Qt::Key_Left),
               key(Qt::Key_Up), key(Qt::Key_Up), key(Qt::Key_Up)});
    // Attached before Enter is pressed, because a signal emitted earlier would not be counted.
    QSignalSpy accepted(by_keys.get(), &QDialog::accepted);
    type_keys({key(Qt::Key_Return)});
    QCOMPARE(accepted.count(), 1);

    const auto by_mouse = dialog_for({1920, 1080}, true);
    for (int i = 0; i < 3; ++i)
        wheel(by_mouse.get(), {0, 120});
    drag(by_mouse.get(), QPoint(-60, -15));
    by_mouse->btn_ok->click();

    QCOMPARE(by_keys->scale, by_mouse->scale);
    QCOMPARE(by_keys->offset, QPoint(153, 15));
    QCOMPARE(by_keys->offset, by_mouse->offset);
    // The patterned source makes this comparison strict: a framing off by one pixel would change
    // the bytes.
    QCOMPARE(by_keys->get_rgb565_buffer().value(), by_mouse->get_rgb565_buffer().value());
}

void TestCropDialog::enter_confirms_escape_cancels_data() {
    QTest::addColumn<int>("pressed");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Return") << key(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter") << key(Qt::Key_Enter, Qt::KeypadModifier) << true;
    QTest::newRow("Escape") << key(Qt::Key_Escape) << false;
}

// From the picture chosen to the logo bytes with the keyboard alone.
void TestCropDialog::enter_confirms_escape_cancels() {
    // The colour is the same all over the picture, so the framing keys cannot alter the expected
    // 0xFC00. They are pressed to show that Enter and Escape still work after the picture was
    // moved and zoomed.
    QFETCH(int, pressed);
    QFETCH(bool, confirmed);
    QWidget parent;
    DialogAnswerer answerer;
    answerer.push_file(save(QStringLiteral("keys.png"), solid({640, 480}, QColor(255, 128, 0))));
    answerer.push_action(QStringLiteral("CropDialog"), [&](QDialog* dialog) {
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        type_keys({key(Qt::Key_Left, Qt::ShiftModifier), key(Qt::Key_Plus), pressed});
    });
    // The answers have to be queued before this call. It blocks until its dialogs have been
    // answered, and the queued action runs inside it. The count of 2 is the file dialog and then
    // the crop dialog.
    const std::optional<QByteArray> picture = select_photo(&parent);
    QCOMPARE(answerer.count(), 2);
    QCOMPARE(bool(picture), confirmed);
    if (confirmed)
        QCOMPARE(pixel_at(*picture, 120, 120), quint16(0xFC00));
}

void TestCropDialog::cancel_gives_no_logo_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click";
    QTest::newRow("Return on Cancelar") << "Return";
    QTest::newRow("Space on Cancelar") << "Space";
}

// Cancelar ends the dialog as Escape does; Enter on the focused Cancelar
// presses it, as in any dialog, and Enter elsewhere still confirms.
void TestCropDialog::cancel_gives_no_logo() {
    QFETCH(QString, how);
    QWidget parent;
    DialogAnswerer answerer;
    answerer.push_file(save(QStringLiteral("cancel.png"), solid({640, 480}, Qt::white)));
    answerer.push_action(QStringLiteral("CropDialog"), [&](QDialog* dialog) {
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* crop = qobject_cast<CropDialog*>(dialog);
        QVERIFY(crop && crop->btn_cancel);
        QCOMPARE(crop->btn_cancel->text(), QStringLiteral("Cancelar"));
        // The default button is what takes Enter while the focus is not on another button. That is
        // why Return confirms elsewhere but presses Cancelar when Cancelar has the focus.
        QVERIFY(crop->btn_ok->isDefault());
        if (how == QLatin1String("click")) {
            QTest::mouseClick(crop->btn_cancel, Qt::LeftButton);
            return;
        }
        crop->btn_cancel->setFocus(Qt::TabFocusReason);
        // The arrow comes first on purpose. Buttons usually pass the focus on when an arrow is
        // pressed; if that happened here, the next key would land on another widget, perhaps
        // Confirmar, and the test would get a picture.
        type_keys({key(Qt::Key_Left),
                   how == QLatin1String("Return") ? key(Qt::Key_Return) : key(Qt::Key_Space)});
    });
    const std::optional<QByteArray> picture = select_photo(&parent);
    QCOMPARE(answerer.count(), 2);
    QVERIFY(!picture);
}

void TestCropDialog::hint_tells_how_to_frame() {
    const auto d = dialog_for({400, 300});
    QVERIFY(d->hint);
    QCOMPARE(d->hint->text(), QStringLiteral("Arraste ou use as setas para mover a foto.\n"
                                             "Roda do mouse ou + / − para o zoom."));
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    // Between the picture and the buttons, whole.
    const QRect hint(d->hint->mapTo(d.get(), QPoint(0, 0)), d->hint->size());
    const QRect ok(d->btn_ok->mapTo(d.get(), QPoint(0, 0)), d->btn_ok->size());
    // The square starts at y = 20 and is 240 high, so it ends at 260 and the hint must begin below
    // that.
    QVERIFY(hint.top() > 20 + CROP_SIZE);
    QVERIFY(hint.bottom() < ok.top());
    // A label smaller than its size hint would cut the text off. The fixed 300 x 340 leaves little
    // room, so a longer hint can fail here without any change to the layout.
    QVERIFY(d->hint->width() >= d->hint->sizeHint().width());
    QVERIFY(d->hint->height() >= d->hint->sizeHint().height());
    QCOMPARE(d->size(), QSize(300, 340));
}

// Red and blue keep their top five bits and green its top six. (8, 4, 8) is the smallest colour
// with a bit left in each channel: 0x0800 | 0x0020 | 0x0001 = 0x0821. (15, 7, 15) gives the same,
// where rounding would have raised it. The last rows start from other pixel formats, which the
// conversion has to accept.
void TestCropDialog::rgb565_data() {
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("bytes");
    const int rgb32 = QImage::Format_RGB32;
    QTest::newRow("white") << QColor(255, 255, 255) << rgb32 << QByteArray("\xFF\xFF", 2);
    QTest::newRow("red") << QColor(255, 0, 0) << rgb32 << QByteArray("\xF8\x00", 2);
    QTest::newRow("green") << QColor(0, 255, 0) << rgb32 << QByteArray("\x07\xE0", 2);
    QTest::newRow("blue") << QColor(0, 0, 255) << rgb32 << QByteArray("\x00\x1F", 2);
    QTest::newRow("orange") << QColor(255, 128, 0) << rgb32 << QByteArray("\xFC\x00", 2);
    QTest::newRow("black") << QColor(0, 0, 0) << rgb32 << QByteArray("\x00\x00", 2);
    QTest::newRow("low bits dropped") << QColor(7, 3, 7) << rgb32 << QByteArray("\x00\x00", 2);
    QTest::newRow("lowest kept bits") << QColor(8, 4, 8) << rgb32 << QByteArray("\x08\x21", 2);
    QTest::newRow("not rounded") << QColor(15, 7, 15) << rgb32 << QByteArray("\x08\x21", 2);
    QTest::newRow("from RGB888") << QColor(255, 128, 0) << int(QImage::Format_RGB888)
                                 << QByteArray("\xFC\x00", 2);
    QTest::newRow("from ARGB32") << QColor(0, 255, 0) << int(QImage::Format_ARGB32)
                                 << QByteArray("\x07\xE0", 2);
    QTest::newRow("from grey") << QColor(255, 255, 255) << int(QImage::Format_Grayscale8)
                               << QByteArray("\xFF\xFF", 2);
}

void TestCropDialog::rgb565() {
    QFETCH(QColor, colour);
    QFETCH(int, format);
    QFETCH(QByteArray, bytes);
    QImage image(1, 1, QImage::Format(format));
    image.fill(colour);
    QCOMPARE(CropDialog::qimage_to_rgb565(image), bytes);
}

// Distinct colours show both the order of the pixels and whether row padding leaks into the
// output. Two rows of three pixels must give exactly 2 x 3 x 2 = 12 bytes, and a full picture 240
// x 240 x 2 = 115200.
void TestCropDialog::rgb565_rows_then_pixels() {
    // Three pixels a row: RGB888 rows of 9 bytes are padded to 12 in memory.
    QImage image(3, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(2, 0, qRgb(0, 0, 255));
    image.setPixel(0, 1, qRgb(255, 255, 255));
    image.setPixel(1, 1, qRgb(0, 0, 0));
    image.setPixel(2, 1, qRgb(255, 128, 0));
    QCOMPARE(CropDialog::qimage_to_rgb565(image),
             QByteArray("\xF8\x00\x07\xE0\x00\x1F\xFF\xFF\x00\x00\xFC\x00", 12));
    QCOMPARE(CropDialog::qimage_to_rgb565(QImage(240, 240, QImage::Format_RGB32)).size(), 115200);
}

void TestCropDialog::confirm_produces_what_the_circle_shows() {
    const auto d = dialog_for({1920, 1080}, true);
    for (int i = 0; i < 3; ++i)
        wheel(d.get(), {0, 120});
    // Three notches make the image 566 x 319, so the drag has room on both axes and ends at (93 +
    // 37, 23) = (130, 23). Two different offsets, neither of them zero, reveal swapped or
    // forgotten axes.
    drag(d.get(), QPoint(-37, -23));
    const QPoint offset = d->offset;
    QVERIFY(offset.x() > 0 && offset.y() > 0);
    // Taken before the click, so the expected pixels come from the framing being confirmed.
    const QImage zoomed = d->zoomed_pixmap().toImage();
    QCOMPARE(zoomed.size(), d->zoomed_size());

    QSignalSpy accepted(d.get(), &QDialog::accepted);
    d->btn_ok->click();
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(d->result(), int(QDialog::Accepted));
    const QByteArray picture = d->get_rgb565_buffer().value();
    QCOMPARE(picture.size(), 115200);

    // The last two points lie inside the picture but outside the circle: (20, 20) is about 141
    // pixels from the centre, and the radius is 120.
    for (const QPoint corner : {QPoint(0, 0), QPoint(239, 0), QPoint(0, 239), QPoint(239, 239),
                                QPoint(20, 20), QPoint(220, 25)})
        QCOMPARE(pixel_at(picture, corner.x(), corner.y()), quint16(0));
    int checked = 0;
    for (int j = 10; j < 230; j += 7) {
        for (int i = 10; i < 230; i += 7) {
            // Measured from the pixel's centre, hence the 0.5. The check stops at a radius of 115
            // instead of 120, because the smoothed rim mixes image and black there and would not
            // match exactly.
            const double dx = i + 0.5 - 120, dy = j + 0.5 - 120;
            if (dx * dx + dy * dy > 115.0 * 115.0)
                continue;
            QCOMPARE(pixel_at(picture, i, j), rgb565_of(zoomed.pixel(offset + QPoint(i, j))));
            ++checked;
        }
    }
    // Makes sure the loop did compare something. A grid of 7 pixels over a circle of radius 115
    // has about 3.14 x 115 x 115 / 49 = 848 points.
    QVERIFY(checked > 700);
}

void TestCropDialog::paint_veils_outside_the_circle() {
    {
        // The white outline over a black image.
        CropDialog d(save(QStringLiteral("black.png"), solid({1920, 1080}, Qt::black)));
        // grab() renders the widget without showing it, so this first dialog needs no wait.
        const QImage shot = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.pixel(150, 140), qRgb(0, 0, 0));
        // The top of the circle at (150, 20) and its left end at (30, 140). The point checked
        // after these, four pixels further in, is black again, so the outline is thin.
        QVERIFY(qRed(shot.pixel(150, 20)) > 200);
        QVERIFY(qRed(shot.pixel(30, 140)) > 200);
        QVERIFY(qRed(shot.pixel(150, 24)) < 10);
    }
    const auto d = dialog_for({1920, 1080});
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    const QImage shot = d->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), QSize(300, 340));
    // Inside the circle the white image shows as it is.
    QCOMPARE(shot.pixel(150, 140), qRgb(255, 255, 255));
    QCOMPARE(shot.pixel(60, 140), qRgb(255, 255, 255));
    // Outside it, the image lies under black at alpha 160: 255 x 95 / 255.
    for (const QPoint p : {QPoint(32, 22), QPoint(267, 257), QPoint(5, 100)}) {
        const QRgb c = shot.pixel(p);
        QVERIFY2(std::abs(qRed(c) - 95) <= 2 && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c),
                 qPrintable(QStringLiteral("(%1,%2) %3").arg(p.x()).arg(p.y()).arg(c, 8, 16)));
    }
}

void TestCropDialog::invalid_files_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << dir.filePath(QStringLiteral("missing.png"));
    QTest::newRow("empty") << write_bytes(QStringLiteral("empty.png"), {});
    QTest::newRow("text as jpeg") << write_bytes(QStringLiteral("notes.jpg"),
                                                 QByteArray("not a picture at all\n"));
    QTest::newRow("garbage as bmp")
        << write_bytes(QStringLiteral("noise.bmp"), QByteArray(4000, '\x5A'));
    // Cut in half, the file ends before its closing IEND chunk.
    const QByteArray png = png_claiming(16, 16);
    QTest::newRow("damaged png") << write_bytes(QStringLiteral("damaged.png"),
                                                png.left(png.size() / 2));
    QTest::newRow("a directory") << dir.path();
    // Claims 100000 x 100000 pixels (40 GB decoded in full) with one row of
    // data: read reduced, it costs nothing and fails for the missing rows.
    QTest::newRow("claims huge dimensions")
        << write_bytes(QStringLiteral("claims.png"), png_claiming(100000, 100000));
    // 4000 x 3000 at 32 bits in a file of 54 bytes.
    QByteArray bmp("BM", 2);
    // The 14-byte file header and the 40-byte info header make 54 bytes, which is also the offset
    // of the pixel data written at byte 10. The file ends where the rows should begin.
    bmp += QByteArray(52, '\0');
    qToLittleEndian(quint32(54), bmp.data() + 10);
    qToLittleEndian(quint32(40), bmp.data() + 14);
    qToLittleEndian(qint32(4000), bmp.data() + 18);
    qToLittleEndian(qint32(3000), bmp.data() + 22);
    qToLittleEndian(quint16(1), bmp.data() + 26);
    qToLittleEndian(quint16(32), bmp.data() + 28);
    QTest::newRow("bmp without its rows") << write_bytes(QStringLiteral("rowless.bmp"), bmp);
    // 100000 x 10 is small, but covering the square would take 2.4 Gpx.
    QTest::newRow("too long to cover")
        << save(QStringLiteral("strip.png"), solid({100000, 10}, Qt::red));
    // 17895698 x 1 at 1 bit (2 MB): covering the square takes 4294967520 x
    // 240 pixels, a width that wraps to 224 in an int.
    constexpr qint32 strip_width = 17895698;
    // BMP rows are padded to whole groups of 32 bits: (17895698 + 31) / 32 * 4 = 2236964 bytes.
    const qsizetype strip_stride = (strip_width + 31) / 32 * 4;
    QByteArray strip("BM", 2);
    // With the two letters this makes 62 bytes before the row: 14 and 40 for the headers and 8 for
    // two palette entries of four bytes. The entries start at bytes 54 and 58, and the pixels at
    // 62, the offset written at byte 10.
    strip += QByteArray(60 + strip_stride, '\0');
    qToLittleEndian(quint32(strip.size()), strip.data() + 2);
    qToLittleEndian(quint32(62), strip.data() + 10);
    qToLittleEndian(quint32(40), strip.data() + 14);
    qToLittleEndian(strip_width, strip.data() + 18);
    qToLittleEndian(qint32(1), strip.data() + 22);
    qToLittleEndian(quint16(1), strip.data() + 26);
    qToLittleEndian(quint16(1), strip.data() + 28);
    qToLittleEndian(quint32(2), strip.data() + 46);          // colours used
    qToLittleEndian(quint32(0x00FFFFFF), strip.data() + 58); // the second: white
    QTest::newRow("too long to cover, the cover's width past an int")
        << write_bytes(QStringLiteral("wrapping_strip.bmp"), strip);
}

void TestCropDialog::invalid_files() {
    QFETCH(QString, path);
    // The constructor reports a bad file by throwing, so reaching QFAIL means a dialog exists for
    // something that is not a picture. The message is read as UTF-8 because it has accented
    // letters.
    try {
        CropDialog d(path);
        QFAIL("the dialog was built");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), INVALID);
    }
}

void TestCropDialog::hostile_files_refused_without_large_allocations_data() {
    QTest::addColumn<QByteArray>("bytes");
    // IHDR of 1 x 1, then a text chunk claiming 2 GB: libpng would allocate
    // and clear it before finding the file ends.
    QTest::newRow("png of 41 bytes with a 2 GB chunk") << QByteArray::fromHex(
        "89504e470d0a1a0a0000000d49484452000000010000000108000000003a7e9b557ffffff074455874");
    // A 1 KB progressive JPEG: libjpeg sizes its whole-image buffers from the
    // frame header (8 GB and 1.2 GB).
    QImage small(16, 16, QImage::Format_RGB32);
    // A real encoder makes a small valid file in memory, and jpeg_with_frame() gets the dimensions
    // to claim. That keeps the rest of the stream genuine, so the reader gets as far as acting on
    // the frame size.
    small.fill(QColor(200, 100, 50));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    QVERIFY(writer.write(small));
    QTest::newRow("progressive jpeg claiming 65500x65500")
        << jpeg_with_frame(buffer.data(), 65500, 65500);
    QTest::newRow("progressive jpeg claiming 20000x20000")
        << jpeg_with_frame(buffer.data(), 20000, 20000);
    // All zeros, a few MB: decoded whole it is 512 MiB of 16-bit channels,
    // and scaling it made a second copy.
    QTest::newRow("16-bit rgba png 8192x8192") << png_of_zeros(8192, 8192, 16, 6);
    // A palette PNG is decoded whole before it is reduced.
    QTest::newRow("palette png claiming 100000x100000") << png_claiming(100000, 100000, true);
}

void TestCropDialog::hostile_files_refused_without_large_allocations() {
    QFETCH(QByteArray, bytes);
    const QString path = write_bytes(QStringLiteral("hostile.img"), bytes);
    const int before = QImageReader::allocationLimit();
    // Nothing the dialog accepts needs a single block of more than 256 MiB.
    AllocationGuard guard(std::size_t(256) * 1024 * 1024);
    try {
        CropDialog d(path);
        QFAIL("the dialog was built");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), INVALID);
    }
    // Refusing the file is not enough. A reader that asked for a huge block, was denied it and
    // then reported an invalid image would pass the check above, so the size of the largest denied
    // request must be zero too.
    QCOMPARE(guard.largest_refused(), std::size_t(0));
    // The limit is a static setting of QImageReader, common to the whole process. If the dialog
    // changes it, it has to put it back even when it leaves by an exception, or later reads would
    // run under the wrong limit.
    QCOMPARE(QImageReader::allocationLimit(), before);
}

void TestCropDialog::ordinary_photos_read_in_full_and_scaled_smoothly_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("jpeg 1920x1080") << "photo.jpg" << QSize(1920, 1080) << false;
    QTest::newRow("png 1920x1080") << "photo.png" << QSize(1920, 1080) << false;
    QTest::newRow("png with alpha 1080x1920") << "photo_alpha.png" << QSize(1080, 1920) << true;
    QTest::newRow("progressive jpeg 4000x3000") << "photo_prog.jpg" << QSize(4000, 3000) << false;
    QTest::newRow("bmp 1280x720") << "photo.bmp" << QSize(1280, 720) << false;
}

void TestCropDialog::ordinary_photos_read_in_full_and_scaled_smoothly() {
    // The base image is the full read scaled smoothly to cover the square,
    // pixel for pixel, not a read already reduced by the decoder.
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(bool, alpha);
    QImage image = patterned(size);
    // The alpha runs through 0 to 255 along the diagonals, so transparent and half transparent
    // pixels are scaled too. The mask clears the old alpha before the new one is set in the top
    // byte.
    if (alpha) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                line[x] = (line[x] & 0x00FFFFFFu) | (quint32((x + y) % 256) << 24);
        }
    }
    const QString path = dir.filePath(name);
    QImageWriter writer(path);
    writer.setProgressiveScanWrite(name.contains(QLatin1String("prog")));
    QVERIFY2(writer.write(image), qPrintable(writer.errorString()));

    // The expected image is decoded from the same file rather than taken from `image`. JPEG loses
    // detail when it is written, and this way the loss is equal on both sides and an exact
    // comparison is possible.
    const QPixmap full = QPixmap::fromImage(QImageReader(path).read());
    QCOMPARE(full.size(), size);
    const QImage expected =
        full.scaled(CROP_SIZE, CROP_SIZE, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .toImage();

    CropDialog d(path);
    QCOMPARE(d.source_pixmap.size(), size);
    const QImage base = d.base_pixmap.toImage();
    QCOMPARE(base.size(), expected.size());
    // Counted first and compared once, so a failure tells how many pixels differ instead of
    // stopping at the first.
    int differing = 0;
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x)
            differing += base.pixel(x, y) != expected.pixel(x, y);
    QCOMPARE(differing, 0);
}

// Here `held` tells the two ways of reading apart. For the sources read reduced it is already the
// covering size, 8160 * 240 / 6120 = 320 by 240; the 4000 x 3000 bitmap is held whole and has the
// same base of 320 x 240. Both give an offset of (320 - 240) / 2 = 40.
void TestCropDialog::huge_sources_are_read_reduced_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("held");
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("jpeg 8000x8000")
        << QStringLiteral("jpg") << QSize(8000, 8000) << QSize(240, 240) << QPoint(0, 0);
    QTest::newRow("rgb png 8000x8000")
        << QStringLiteral("rgb.png") << QSize(8000, 8000) << QSize(240, 240) << QPoint(0, 0);
    // Decoded whole (1 byte a pixel), then reduced in strips.
    QTest::newRow("palette png 8000x8000")
        << QStringLiteral("png") << QSize(8000, 8000) << QSize(240, 240) << QPoint(0, 0);
    // 50 Mpx phone photos, plain and progressive.
    QTest::newRow("jpeg 8160x6120")
        << QStringLiteral("jpg") << QSize(8160, 6120) << QSize(320, 240) << QPoint(40, 0);
    QTest::newRow("progressive jpeg 8160x6120")
        << QStringLiteral("prog.jpg") << QSize(8160, 6120) << QSize(320, 240) << QPoint(40, 0);
    // Within the reader's limit: read in full.
    QTest::newRow("bmp 4000x3000")
        << QStringLiteral("bmp") << QSize(4000, 3000) << QSize(4000, 3000) << QPoint(40, 0);
}

void TestCropDialog::huge_sources_are_read_reduced() {
    QFETCH(QString, format);
    QFETCH(QSize, source);
    QFETCH(QSize, held);
    QFETCH(QPoint, offset);
    const QString path = dir.filePath(QStringLiteral("huge.") + format);
    if (format == QLatin1String("rgb.png")) {
        write_bytes(QStringLiteral("huge.rgb.png"), png_halves(source.width(), source.height()));
    } else {
        // Left half orange, right half blue; two palette entries keep the
        // PNG quick to write (quality 80 is zlib level 1).
        QImage image(source, QImage::Format_Indexed8);
        image.setColorTable({qRgb(255, 128, 0), qRgb(0, 0, 255)});
        for (int y = 0; y < source.height(); ++y) {
            uchar* line = image.scanLine(y);
            std::fill(line, line + source.width() / 2, uchar(0));
            std::fill(line + source.width() / 2, line + source.width(), uchar(1));
        }
        // The palette is kept for the palette PNG alone; the JPEG and BMP rows are to be read as
        // full-colour pictures.
        if (format != QLatin1String("png"))
            image = image.convertToFormat(QImage::Format_RGB32);
        QImageWriter writer(path, format == QLatin1String("prog.jpg") ? "jpeg" : QByteArray());
        writer.setQuality(format == QLatin1String("png") ? 80 : 90);
        writer.setProgressiveScanWrite(format == QLatin1String("prog.jpg"));
        QVERIFY2(writer.write(image), qPrintable(writer.errorString()));
    }
    CropDialog d(path);
    QCOMPARE(d.source_pixmap.size(), held);
    QCOMPARE(d.base_pixmap.size(), held.scaled(240, 240, Qt::KeepAspectRatioByExpanding));
    QCOMPARE(d.offset, offset);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.grab();
    d.btn_ok->click();
    const QByteArray picture = d.get_rgb565_buffer().value();
    QCOMPARE(picture.size(), 115200);
    // JPEG may be a shade off.
    const quint16 left = pixel_at(picture, 30, 120), right = pixel_at(picture, 210, 120);
    QVERIFY2((left >> 11) >= 30 && ((left >> 5) & 0x3F) >= 28 && (left & 0x1F) <= 2,
             qPrintable(QString::number(left, 16)));
    QVERIFY2((right >> 11) <= 1 && ((right >> 5) & 0x3F) <= 2 && (right & 0x1F) >= 29,
             qPrintable(QString::number(right, 16)));
}

void TestCropDialog::jpeg_from_another_encoder_is_read() {
    QVERIFY(QImageReader::supportedImageFormats().contains("jpeg"));
    // The fixed path is tried first and the search path after it. Without the tool the test is
    // skipped, not failed, since the dialog does not depend on it.
    const QString convert = QFile::exists(QStringLiteral("/usr/bin/convert"))
                                ? QStringLiteral("/usr/bin/convert")
                                : QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        QSKIP("ImageMagick's convert is not installed");
    const QString path = dir.filePath(QStringLiteral("magick.jpg"));
    QProcess p;
    p.start(convert, {QStringLiteral("-size"), QStringLiteral("640x480"),
                      QStringLiteral("gradient:red-blue"), path});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    CropDialog d(path);
    QCOMPARE(d.base_pixmap.size(), QSize(320, 240));
    QCOMPARE(d.offset, QPoint(40, 0));
    d.btn_ok->click();
    const QByteArray picture = d.get_rgb565_buffer().value();
    // A gradient from red at the top to blue at the bottom.
    QVERIFY((pixel_at(picture, 120, 5) >> 11) > 25);
    QVERIFY((pixel_at(picture, 120, 234) & 0x1F) > 25);
}

void TestCropDialog::long_strip_is_framed_without_the_full_zoomed_image() {
    // 6000 x 20: a base of 72000 x 240, and a zoomed image at the largest
    // scale of 205424 x 684, too large to make on every paint.
    QImage image(6000, 20, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    // The painter is a temporary and is destroyed at the end of this statement, which finishes the
    // painting before the image is saved.
    QPainter(&image).fillRect(3000, 0, 3000, 20, QColor(0, 0, 255));
    CropDialog d(save(QStringLiteral("long.png"), image));
    QCOMPARE(d.base_pixmap.size(), QSize(72000, 240));
    for (int i = 0; i < 11; ++i)
        wheel(&d, {0, 120});
    // A null pixmap says that the zoomed image was not made. Painting and confirming must then
    // work from the visible part, and zoomed_size() still has to give the size the offset limits
    // need.
    QVERIFY(d.zoomed_pixmap().isNull());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    drag(&d, QPoint(-300000, -1000));
    QCOMPARE(d.zoomed_size(), QSize(205424, 684));
    QCOMPARE(d.offset, QPoint(205184, 444)); // 205424.4 - 240, fraction dropped
    const QImage shot = d.grab().toImage();
    // The dialog's (150, 140) is the picture's (120, 120), the centre of the circle. With the
    // square at the far right it shows the blue half, on screen and in the confirmed picture
    // alike.
    QCOMPARE(shot.pixel(150, 140), qRgb(0, 0, 255));
    d.btn_ok->click();
    QCOMPARE(pixel_at(d.get_rgb565_buffer().value(), 120, 120), quint16(0x001F));
    QCOMPARE(pixel_at(d.get_rgb565_buffer().value(), 0, 0), quint16(0));

    // A fresh dialog on the same file goes to the other end, where the red half must show.
    // Together the two prove that the part is cut out at the right place along the strip, not just
    // somewhere in it.
    CropDialog again(dir.filePath(QStringLiteral("long.png")));
    for (int i = 0; i < 11; ++i)
        wheel(&again, {0, 120});
    drag(&again, QPoint(300000, 0));
    QCOMPARE(again.offset.x(), 0);
    again.btn_ok->click();
    QCOMPARE(pixel_at(again.get_rgb565_buffer().value(), 120, 120), quint16(0xF800));
}

void TestCropDialog::select_photo_confirmed() {
    QWidget parent;
    const QString path = save(QStringLiteral("pick.png"), solid({640, 480}, QColor(255, 128, 0)));
    DialogAnswerer answerer;
    QWidget* crop_parent = nullptr;
    // The parent is noted while the crop dialog is still open, because the dialog is gone soon
    // after select_photo() returns.
    push_picture(answerer, path, nullptr,
                 [&](CropDialog& dialog) { crop_parent = dialog.parentWidget(); });
    const std::optional<QByteArray> picture = select_photo(&parent);
    QVERIFY(picture);
    QCOMPARE(picture->size(), 115200);
    QCOMPARE(pixel_at(*picture, 120, 120), quint16(0xFC00));
    QCOMPARE(pixel_at(*picture, 0, 0), quint16(0));
    QCOMPARE(crop_parent, &parent);
    QCOMPARE(answerer.count(), 2);
    QCOMPARE(answerer.seen()[0].type, QStringLiteral("QFileDialog"));
    QCOMPARE(answerer.seen()[0].title, QStringLiteral("Selecionar imagem"));
    QCOMPARE(answerer.seen()[0].text, QStringLiteral("Imagens (*.png *.jpg *.jpeg *.bmp)"));
    QCOMPARE(answerer.seen()[1].type, QStringLiteral("CropDialog"));
    QCOMPARE(answerer.seen()[1].title, QStringLiteral("Recorte circular"));
    // The dialog lives for one pick only.
    QTRY_VERIFY(parent.findChildren<CropDialog*>().isEmpty());
}

void TestCropDialog::select_photo_given_up_data() {
    QTest::addColumn<bool>("pick_file");
    QTest::addColumn<QString>("how");
    QTest::newRow("no file chosen") << false << QString();
    QTest::newRow("crop dialog closed") << true << QStringLiteral("close");
    QTest::newRow("crop dialog escaped") << true << QStringLiteral("escape");
}

void TestCropDialog::select_photo_given_up() {
    QFETCH(bool, pick_file);
    QFETCH(QString, how);
    QWidget parent;
    DialogAnswerer answerer;
    ConsoleCapture console;
    answerer.push_file(pick_file ? save(QStringLiteral("given_up.png"), solid({300, 300}, Qt::red))
                                 : QString());
    // Queued even for the row where no file is chosen. There the count of 1 shows that the crop
    // dialog did not come up at all.
    answerer.push_action(QStringLiteral("CropDialog"), [&](QDialog* dialog) {
        if (how == QLatin1String("close"))
            dialog->close();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QVERIFY(!select_photo(&parent));
    QCOMPARE(answerer.count(), pick_file ? 2 : 1);
    // Giving up is not an error, so nothing goes to the console, unlike with an unreadable file.
    QVERIFY(console.lines().isEmpty());
}

// The console line as before, and an "Erro" box that names the file and
// says why.
void TestCropDialog::select_photo_invalid_file_told_in_a_box() {
    QWidget parent;
    DialogAnswerer answerer;
    ConsoleCapture console;
    // The suffix is one the file dialog offers, but the bytes are no picture, so the failure comes
    // from reading the file and not from its name.
    const QString path = write_bytes(QStringLiteral("broken.jpg"), QByteArray(100, '\x01'));
    answerer.push_file(path);
    QVERIFY(!select_photo(&parent));
    QCOMPARE(console.lines(), QStringList{INVALID});
    QCOMPARE(answerer.count(), 2);
    QCOMPARE(answerer.seen()[0].type, QStringLiteral("QFileDialog"));
    const DialogAnswerer::Seen& box = answerer.seen()[1];
    QCOMPARE(box.type, QStringLiteral("QMessageBox"));
    QCOMPARE(box.title, QStringLiteral("Erro"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, QStringLiteral("Não foi possível abrir a imagem \"%1\": o arquivo não é uma "
                                      "imagem PNG, JPEG ou BMP.")
                           .arg(QDir::toNativeSeparators(path)));
    // Checked at once, without waiting as after a confirmed pick: the constructor threw, which
    // destroys the half-built widget and takes it off its parent's list.
    QVERIFY(parent.findChildren<CropDialog*>().isEmpty());
}

void TestCropDialog::change_photo_without_link_warns_and_opens_no_file_dialog_data() {
    QTest::addColumn<bool>("closed_port");
    QTest::newRow("no link") << false;
    QTest::newRow("port not open") << true;
}

// Two ways of having no link: no port at all, and a port object that exists but was not opened.
// Both must give the same warning, so testing the port for null would not be enough.
void TestCropDialog::change_photo_without_link_warns_and_opens_no_file_dialog() {
    QFETCH(bool, closed_port);
    FakePorts ports;
    MainWindow w(ports.lister());
    if (closed_port)
        w.session().serial = make_system_port();
    DialogAnswerer answerer;
    // An answer that must stay unused. If the action opened the file dialog before checking the
    // link, that dialog would be the first one seen, and the checks of count and type would fail.
    answerer.push_file(save(QStringLiteral("unused.png"), solid({300, 300}, Qt::red)));
    FormView(w).actionAlterar_foto->trigger();
    QCOMPARE(answerer.count(), 1);
    const DialogAnswerer::Seen& box = answerer.seen()[0];
    QCOMPARE(box.type, QStringLiteral("QMessageBox"));
    QCOMPARE(box.title, QStringLiteral("Erro"));
    QCOMPARE(box.text, QStringLiteral("Dispositivo não conectado."));
    QCOMPARE(box.icon, QMessageBox::Warning);
    // The upload must not have begun either, so no progress dialog may exist after the warning.
    QVERIFY(!w.dialogs().progress_dialog);
}

// Supplies a main() with a QApplication, which widgets, pixmaps and focus need. The .moc include
// after it is required because a class with Q_OBJECT is defined in a .cpp and not in a header.
QTEST_MAIN(TestCropDialog)
#include "test_crop_dialog.moc"
