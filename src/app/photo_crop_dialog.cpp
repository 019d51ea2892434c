// The circular crop dialog of the owner logo and the RGB565 logo format.
#include "app/photo_crop_dialog.h"

#include "app/texts.h"
#include "common/guard.h"
#include "logo/logo_file.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr const char* INVALID_IMAGE = "Imagem inválida ou não carregada";

// The crop square's top edge in the dialog.
constexpr int SQUARE_TOP = 20;
// The picture's area ends this far below the square; the hint and the
// buttons lie below it.
constexpr int PICTURE_GAP = 6;

// How far an arrow key moves the picture, and with Shift.
constexpr int KEY_STEP = 5;
constexpr int KEY_STEP_LARGE = 50;

// A zoomed image larger than this is not made in full: only the part the
// dialog shows is scaled, at paint time. Ordinary pictures stay far below it
// (a 16:9 photo at the largest zoom is under a million pixels); only very
// long strips come near it.
constexpr qint64 ZOOMED_PIXEL_BUDGET = 16 * 1000 * 1000;

// The largest base image the dialog holds, in bytes. A picture so long that
// covering the square would take more (an aspect ratio beyond about 580:1)
// is refused like an unreadable file.
constexpr qint64 BASE_BYTE_BUDGET = qint64(128) * 1024 * 1024;

} // namespace

PictureRefused::PictureRefused(LogoRefusal why) : std::runtime_error(INVALID_IMAGE), refusal(why) {}

CropDialog::CropDialog(const QString& image_path, QWidget* parent) : QDialog(parent) {
    setWindowTitle(texts::CROP_TITLE);
    setFixedSize(300, 340);

    // Taken over by the pixmap in place: no second full-size copy.
    LogoRefusal refusal = LogoRefusal::None;
    QImage image = read_logo_image(image_path, CROP_SIZE, BASE_BYTE_BUDGET, &refusal);
    if (!image.isNull())
        source_pixmap = QPixmap::fromImage(std::move(image));
    if (source_pixmap.isNull())
        throw PictureRefused(refusal == LogoRefusal::None ? LogoRefusal::TooLarge : refusal);

    scale = 1.0;
    min_scale = 1.0;
    max_scale = 3.0;

    base_pixmap = source_pixmap.scaled(CROP_SIZE, CROP_SIZE, Qt::KeepAspectRatioByExpanding,
                                       Qt::SmoothTransformation);
    offset = QPoint((base_pixmap.width() - CROP_SIZE) / 2, (base_pixmap.height() - CROP_SIZE) / 2);
    last_mouse_pos.reset();

    auto* layout = new QVBoxLayout(this);
    // The picture's room: the buttons stay at the bottom, and below it.
    const int picture_room = SQUARE_TOP + CROP_SIZE + PICTURE_GAP;
    layout->addSpacerItem(new QSpacerItem(0, picture_room - layout->contentsMargins().top(),
                                          QSizePolicy::Minimum, QSizePolicy::Expanding));
    hint = new QLabel(texts::CROP_HINT, this);
    hint->setAlignment(Qt::AlignHCenter);
    layout->addWidget(hint);
    auto* buttons = new QDialogButtonBox(this);
    btn_ok = buttons->addButton(texts::CROP_CONFIRM, QDialogButtonBox::AcceptRole);
    btn_cancel = buttons->addButton(texts::CROP_CANCEL, QDialogButtonBox::RejectRole);
    // Enter confirms wherever the focus is, unless on Cancelar.
    btn_ok->setDefault(true);
    for (QPushButton* button : {btn_ok, btn_cancel})
        button->installEventFilter(this);
    layout->addWidget(buttons);
    connect(btn_ok, &QPushButton::clicked, this, guarded("on_confirm", [this] { on_confirm(); }));
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A desktop's larger font may need more room than the dialog's size.
    setFixedSize(size().expandedTo(layout->totalMinimumSize()));
}

QRect CropDialog::picture_area() const {
    return QRect(0, 0, width(), SQUARE_TOP + CROP_SIZE + PICTURE_GAP);
}

QSize CropDialog::zoomed_size() const {
    const QSize base = base_pixmap.size();
    const QSize target(qRound(base.width() * scale), qRound(base.height() * scale));
    return base.scaled(target, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QPixmap CropDialog::zoomed_pixmap() const {
    // Dragging repaints at the same scale; the image is the same every time.
    if (zoomed_cache_scale_ == scale && !zoomed_cache_.isNull())
        return zoomed_cache_;
    const QSize size = zoomed_size();
    if (qint64(size.width()) * size.height() > ZOOMED_PIXEL_BUDGET)
        return {};
    zoomed_cache_ = base_pixmap.scaled(
        QSize(qRound(base_pixmap.width() * scale), qRound(base_pixmap.height() * scale)),
        Qt::KeepAspectRatio, Qt::SmoothTransformation);
    zoomed_cache_scale_ = scale;
    return zoomed_cache_;
}

void CropDialog::draw_zoomed(QPainter& painter, const QPoint& origin) const {
    const QPixmap zoomed = zoomed_pixmap();
    if (!zoomed.isNull()) {
        painter.drawPixmap(origin, zoomed);
        return;
    }
    // Too large to hold: only the part of the base image under the painted
    // area is cut out (with a margin for the smoothing) and scaled by the
    // painter. The small cut also keeps the painter's source coordinates
    // within its fixed-point range.
    const QSize size = zoomed_size();
    const double sx = double(size.width()) / base_pixmap.width();
    const double sy = double(size.height()) / base_pixmap.height();
    const QPaintDevice* device = painter.device();
    const QRectF visible(-origin.x() / sx, -origin.y() / sy, device->width() / sx,
                         device->height() / sy);
    const QRect cut = visible.toAlignedRect().adjusted(-2, -2, 2, 2) & base_pixmap.rect();
    if (cut.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(origin);
    painter.scale(sx, sy);
    painter.drawPixmap(cut.topLeft(), base_pixmap.copy(cut));
    painter.restore();
}

void CropDialog::limit_offset() {
    // The zoomed image's sides are whole pixels and may come out a fraction
    // short of the exact product; the square must stay on real pixels.
    const QSize zoomed = zoomed_size();
    const double w = std::min(base_pixmap.width() * scale, double(zoomed.width()));
    const double h = std::min(base_pixmap.height() * scale, double(zoomed.height()));
    const double max_x = std::max(0.0, w - CROP_SIZE);
    const double max_y = std::max(0.0, h - CROP_SIZE);
    offset.setX(int(std::max(0.0, std::min(double(offset.x()), max_x))));
    offset.setY(int(std::max(0.0, std::min(double(offset.y()), max_y))));
}

void CropDialog::on_confirm() {
    QImage picture(CROP_SIZE, CROP_SIZE, QImage::Format_RGB888);
    picture.fill(Qt::black);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(0, 0, CROP_SIZE, CROP_SIZE);
        painter.setClipPath(circle);
        draw_zoomed(painter, -offset);
    }
    _rgb565_buffer = qimage_to_rgb565(picture);
    accept();
}

QByteArray CropDialog::qimage_to_rgb565(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray out;
    out.reserve(qsizetype(2) * rgb.width() * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* px = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x, px += 3) {
            const quint16 value =
                quint16(((px[0] & 0xF8) << 8) | ((px[1] & 0xFC) << 3) | (px[2] >> 3));
            out.append(char(value >> 8));
            out.append(char(value & 0xFF));
        }
    }
    return out;
}

void CropDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A long picture stops above the hint and the buttons.
    const QRect area = picture_area();
    painter.setClipRect(area);
    const int x0 = (width() - CROP_SIZE) / 2;
    const int y0 = SQUARE_TOP;
    draw_zoomed(painter, QPoint(x0, y0) - offset);

    QPainterPath veil;
    veil.addRect(area);
    QPainterPath circle;
    circle.addEllipse(x0, y0, CROP_SIZE, CROP_SIZE);
    painter.fillPath(veil.subtracted(circle), QColor(0, 0, 0, 160));

    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(x0, y0, CROP_SIZE, CROP_SIZE);
}

void CropDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        last_mouse_pos = event->position().toPoint();
}

void CropDialog::mouseMoveEvent(QMouseEvent* event) {
    if (!last_mouse_pos)
        return;
    const QPoint pos = event->position().toPoint();
    const QPoint delta = pos - *last_mouse_pos;
    last_mouse_pos = pos;
    move_picture(delta);
}

void CropDialog::mouseReleaseEvent(QMouseEvent*) {
    last_mouse_pos.reset();
}

void CropDialog::wheelEvent(QWheelEvent* event) {
    zoom_step(event->angleDelta().y() > 0);
    event->accept();
}

void CropDialog::keyPressEvent(QKeyEvent* event) {
    if (!frame_by_key(*event))
        QDialog::keyPressEvent(event);
}

bool CropDialog::eventFilter(QObject* watched, QEvent* event) {
    // A button would take the arrows to move the focus.
    if ((watched == btn_ok || watched == btn_cancel) && event->type() == QEvent::KeyPress &&
        frame_by_key(*static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CropDialog::move_picture(const QPoint& delta) {
    offset -= delta;
    limit_offset();
    update();
}

void CropDialog::zoom_step(bool in) {
    const double new_scale = scale * (in ? 1.1 : 0.9);
    if (new_scale >= min_scale && new_scale <= max_scale) {
        scale = new_scale;
        limit_offset();
        update();
    }
}

bool CropDialog::frame_by_key(const QKeyEvent& event) {
    const int step = event.modifiers() & Qt::ShiftModifier ? KEY_STEP_LARGE : KEY_STEP;
    switch (event.key()) {
    case Qt::Key_Left:
        move_picture(QPoint(-step, 0));
        return true;
    case Qt::Key_Right:
        move_picture(QPoint(step, 0));
        return true;
    case Qt::Key_Up:
        move_picture(QPoint(0, -step));
        return true;
    case Qt::Key_Down:
        move_picture(QPoint(0, step));
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal: // the + key without Shift on many keyboards
        zoom_step(true);
        return true;
    case Qt::Key_Minus:
        zoom_step(false);
        return true;
    default:
        return false;
    }
}
