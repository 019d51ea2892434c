#include "app/file_dialogs.h"

#include "app/texts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWindow>

namespace {

// The columns of Qt's file list.
constexpr int SIZE_COLUMN = 1;
constexpr int DATE_COLUMN = 3;

QString filter_of(FileKind kind) {
    return kind == FileKind::Setup ? texts::ZVCF_FILTER : texts::IMAGE_FILTER;
}

QString key_of(FileKind kind) {
    return kind == FileKind::Setup ? QStringLiteral("folders/setup_files")
                                   : QStringLiteral("folders/pictures");
}

// Qt's own file list writes each file's size and date as the system's
// locale does (an English desktop: "1.64 KiB", "4 Jan 2027 21:13:09"); here
// they read as everything else in the program, in Brazilian Portuguese.
class PortugueseFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files ||
            (index.column() != SIZE_COLUMN && index.column() != DATE_COLUMN))
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        if (info.filePath().isEmpty())
            return QIdentityProxyModel::data(index, role);
        if (index.column() == SIZE_COLUMN)
            return info.isDir() ? QString() : locale_.formattedDataSize(info.size());
        return locale_.toString(info.lastModified(), QLocale::ShortFormat);
    }

private:
    const QLocale locale_{QLocale::Portuguese, QLocale::Brazil};
};

// A folder to start in: the one kept for `kind` while it is still there.
QString start_folder(FileKind kind) {
    const QString folder = remembered_folder(kind);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

// Qt's own dialog, no larger than the free area of the screen it opens on
// (its usual size is taller than a netbook's 1024 x 600 at 144 dpi), its
// frame left room for as the parent window's frame takes it.
void fit_to_screen(QFileDialog& dialog) {
    const QWidget* parent = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QMargins frame;
    if (parent && parent->windowHandle())
        frame = parent->windowHandle()->frameMargins();
    const QSize room = screen->availableGeometry().size().shrunkBy(frame);
    dialog.resize(dialog.size().boundedTo(room).expandedTo(dialog.minimumSizeHint()));
}

// Runs the dialog; the file chosen, its folder kept for `kind`.
QString run(QFileDialog& dialog, FileKind kind) {
    // Only Qt's own dialog has a file list of its own (a desktop's dialog
    // has none, and takes no model).
    if (dialog.findChild<QFileSystemModel*>()) {
        dialog.setProxyModel(new PortugueseFileColumns(&dialog));
        fit_to_screen(dialog);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QString file = dialog.selectedFiles().value(0);
    if (!file.isEmpty())
        remember_folder(kind, file);
    return file;
}

} // namespace

QString ask_file_to_open(QWidget* parent, FileKind kind, const QString& title) {
    QFileDialog dialog(parent, title, start_folder(kind), filter_of(kind));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return run(dialog, kind);
}

QString ask_file_to_save(QWidget* parent, FileKind kind, const QString& title,
                         const QString& selected) {
    QFileDialog dialog(parent, title, selected.isEmpty() ? start_folder(kind) : selected,
                       filter_of(kind));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return run(dialog, kind);
}

QString remembered_folders_file() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/zorvex-connect/zorvex-connect.conf");
}

QString remembered_folder(FileKind kind) {
    const QSettings settings(remembered_folders_file(), QSettings::IniFormat);
    return settings.value(key_of(kind)).toString();
}

void remember_folder(FileKind kind, const QString& file) {
    QSettings settings(remembered_folders_file(), QSettings::IniFormat);
    settings.setValue(key_of(kind), QFileInfo(file).absolutePath());
}
