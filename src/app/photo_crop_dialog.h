// The circular crop dialog of the owner logo: the user drags and zooms an
// image under a 240 px circle (or moves it with the arrow keys and zooms with
// + and -), as a hint under the picture says, and confirming turns what the
// circle shows into the gauge's logo format (240 x 240 RGB565 pixels, high
// byte first, black outside the circle). Cancelar, Escape and closing the
// dialog give no logo.
#pragma once

#include "logo/logo_file.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSize>

#include <optional>
#include <stdexcept>

class QLabel;
class QPainter;
class QPushButton;

inline constexpr int CROP_SIZE = 240;

// A picture file the crop dialog can't show: what() is "Imagem inválida ou
// não carregada", `refusal` says why.
class PictureRefused : public std::runtime_error {
public:
    explicit PictureRefused(LogoRefusal why);
    LogoRefusal refusal;
};

class CropDialog : public QDialog {
    Q_OBJECT

public:
    // Throws PictureRefused when the file can't be read as an image or is over
    // the budgets of logo_file.h.
    CropDialog(const QString& image_path, QWidget* parent = nullptr);

    void limit_offset();
    void on_confirm();
    static QByteArray qimage_to_rgb565(const QImage& image);
    std::optional<QByteArray> get_rgb565_buffer() const { return _rgb565_buffer; }

    // The size of the zoomed image at the current scale.
    QSize zoomed_size() const;
    // The zoomed image itself (kept until the scale changes). Null when it
    // would be too large to hold, in which case it is drawn straight from
    // the base image through a scaling painter.
    QPixmap zoomed_pixmap() const;

    // The image as read from the file: in full, unless the full image would
    // exceed the reader's limit (logo_file.h), in which case it is read
    // already reduced to the cover size.
    QPixmap source_pixmap;
    // The source scaled to cover the crop square.
    QPixmap base_pixmap;
    double scale = 1.0;
    double min_scale = 1.0;
    double max_scale = 3.0;
    // Top-left corner of the crop square, in pixels of the zoomed image.
    QPoint offset;
    std::optional<QPoint> last_mouse_pos;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;
    // How to frame the picture, between the picture and the buttons.
    QLabel* hint = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The framing keys reach the dialog while its button has the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves the picture by `delta` (the crop square the other way), within
    // the image.
    void move_picture(const QPoint& delta);
    // One zoom step in or out, refused beyond the scale's bounds.
    void zoom_step(bool in);
    // Arrows move the picture (Shift: a larger step), + and - zoom; false
    // for any other key.
    bool frame_by_key(const QKeyEvent& event);

    // The dialog's part above the hint, where the picture shows.
    QRect picture_area() const;
    // Draws the zoomed image with its top-left corner at `origin`.
    void draw_zoomed(QPainter& painter, const QPoint& origin) const;

    std::optional<QByteArray> _rgb565_buffer;

    mutable QPixmap zoomed_cache_;
    mutable double zoomed_cache_scale_ = 0.0;
};
