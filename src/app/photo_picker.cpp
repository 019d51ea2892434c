// Picks an image file and frames it in the crop dialog.
#include "app/photo_picker.h"

#include "app/file_dialogs.h"
#include "app/photo_crop_dialog.h"
#include "app/texts.h"
#include "common/console.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>

#include <exception>

namespace {

QString reason_of(LogoRefusal refusal) {
    switch (refusal) {
    case LogoRefusal::Missing:
        return texts::PICTURE_MISSING;
    case LogoRefusal::NoPermission:
        return texts::PICTURE_NO_PERMISSION;
    case LogoRefusal::NotRegularFile:
        return texts::PICTURE_NOT_REGULAR;
    case LogoRefusal::NotAPicture:
        return texts::PICTURE_NOT_A_PICTURE;
    case LogoRefusal::Damaged:
        return texts::PICTURE_DAMAGED;
    case LogoRefusal::TooLarge:
        return texts::PICTURE_TOO_LARGE;
    case LogoRefusal::None:
    case LogoRefusal::Unreadable:
        break;
    }
    return texts::PICTURE_UNREADABLE;
}

} // namespace

std::optional<QByteArray> select_photo(QWidget* parent) {
    const QString path = ask_file_to_open(parent, FileKind::Picture, texts::SELECT_IMAGE_TITLE);
    if (path.isEmpty())
        return std::nullopt;

    QPointer<CropDialog> dialog;
    try {
        dialog = new CropDialog(path, parent);
    } catch (const PictureRefused& e) {
        // The user chose this file and waits for the crop dialog: the box
        // says which file wasn't read and why, the console as it always did.
        console_line(QString::fromUtf8(e.what()));
        QMessageBox::critical(
            parent, texts::ERROR_TITLE,
            texts::PICTURE_REFUSED.arg(QDir::toNativeSeparators(path), reason_of(e.refusal)));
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
