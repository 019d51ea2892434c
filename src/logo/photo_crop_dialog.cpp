/*
 * Builds a dialog from its parent alone; the event handlers do nothing, and the conversion yields
 * an empty byte array for any image.
 */
#include "photo_crop_dialog.h"

CropDialog::CropDialog(const QString&, QWidget* parent) : QDialog(parent) {}
void CropDialog::limit_offset() {}
void CropDialog::on_confirm() {}
QByteArray CropDialog::qimage_to_rgb565(const QImage&) { return {}; }
void CropDialog::paintEvent(QPaintEvent*) {}
void CropDialog::mousePressEvent(QMouseEvent*) {}
void CropDialog::mouseMoveEvent(QMouseEvent*) {}
void CropDialog::mouseReleaseEvent(QMouseEvent*) {}
void CropDialog::wheelEvent(QWheelEvent*) {}
