#include "app/file_dialogs.h"

#include "app/texts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeView>
#include <QWindow>

#include <algorithm>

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

// The free area of the screen the dialog opens on, and the room in it for
// the dialog, less its frame as the parent window's frame takes it.
QRect free_area(const QFileDialog& dialog) {
    const QWidget* parent = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

QSize room_for(const QFileDialog& dialog) {
    const QWidget* parent = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    QMargins frame;
    if (parent && parent->windowHandle())
        frame = parent->windowHandle()->frameMargins();
    return free_area(dialog).size().shrunkBy(frame);
}

// Qt's own dialog no larger than that room: its usual size is taller than a
// netbook's 1024 x 600 at 144 dpi.
void fit_to_screen(QFileDialog& dialog) {
    dialog.resize(dialog.size().boundedTo(room_for(dialog)).expandedTo(dialog.minimumSizeHint()));
}

// The size, kind and date of each file as wide as what they show, once the
// folder is read, and the dialog wide enough for them where the screen has
// room, still on the screen (the user may still drag the columns): a date
// or a kind cut to "04/01/... 21:37" or "Doc...xto" says little.
void fit_columns(QFileDialog& dialog, QTreeView& list) {
    for (int column = SIZE_COLUMN; column <= DATE_COLUMN; ++column)
        list.resizeColumnToContents(column);
    const int missing = list.header()->length() - list.viewport()->width();
    if (missing <= 0)
        return;
    dialog.resize(std::min(dialog.width() + missing, room_for(dialog).width()), dialog.height());
    const QRect free = free_area(dialog);
    const QRect frame = dialog.frameGeometry();
    const int left =
        std::max(free.left(), std::min(frame.left(), free.right() + 1 - frame.width()));
    if (left != frame.left())
        dialog.move(dialog.pos() + QPoint(left - frame.left(), 0));
}

// Runs the dialog; the file chosen, its folder kept for `kind`.
QString run(QFileDialog& dialog, FileKind kind) {
    // Only Qt's own dialog has a file list of its own (a desktop's dialog
    // has none, and takes no model).
    if (auto* files = dialog.findChild<QFileSystemModel*>()) {
        dialog.setProxyModel(new PortugueseFileColumns(&dialog));
        fit_to_screen(dialog);
        if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
            QObject::connect(files, &QFileSystemModel::directoryLoaded, list,
                             [&dialog, list] { fit_columns(dialog, *list); });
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
