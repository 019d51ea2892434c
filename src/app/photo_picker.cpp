// Picks an image file and frames it in the crop dialog.
#include "app/photo_picker.h"

#include "app/photo_crop_dialog.h"
#include "app/texts.h"
#include "common/console.h"

#include <QFileDialog>
#include <QPointer>

#include <exception>

std::optional<QByteArray> select_photo(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(parent, texts::SELECT_IMAGE_TITLE, QString(),
                                                      texts::IMAGE_FILTER);
    if (path.isEmpty())
        return std::nullopt;

    QPointer<CropDialog> dialog;
    try {
        dialog = new CropDialog(path, parent);
    } catch (const std::exception& e) {
        // An unreadable file ends the action quietly: the console says why.
        console_line(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The parent may have taken the dialog with it while it ran.
    if (!dialog)
        return std::nullopt;
    std::optional<QByteArray> picture;
    if (accepted)
        picture = dialog->get_rgb565_buffer();
    delete dialog.data();
    return picture;
}
