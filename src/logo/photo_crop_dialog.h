// The circular crop dialog of the owner logo, and the RGB565 logo format.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPoint>

#include <optional>
#include <stdexcept>

// Declaring the name is enough here, since the class holds only a pointer to the button.
class QPushButton;

// A square of this side takes 240 * 240 * 2 = 115,200 bytes in RGB565.
inline constexpr int CROP_SIZE = 240;

class CropDialog : public QDialog {
    Q_OBJECT

public:
    // Throws std::runtime_error("Imagem inválida ou não carregada").
    CropDialog(const QString& image_path, QWidget* parent = nullptr);

    void limit_offset();
    void on_confirm();
    // Static, so an image can be converted without a dialog.
    static QByteArray qimage_to_rgb565(const QImage& image);
    // Hands out a copy; nullopt means no buffer has been stored.
    std::optional<QByteArray> get_rgb565_buffer() const { return _rgb565_buffer; }

    QPixmap source_pixmap;
    QPixmap base_pixmap;
    double scale = 1.0;
    double min_scale = 1.0;
    double max_scale = 3.0;
    QPoint offset;
    // Absent stands for no position, because (0, 0) is itself a valid one.
    std::optional<QPoint> last_mouse_pos;
    QPushButton* btn_ok = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::optional<QByteArray> _rgb565_buffer;
};
