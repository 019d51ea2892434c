// The program's file dialogs: a setup file to open or to save, a picture to
// frame as the logo. Each kind of file opens in the folder last used for it,
// kept between runs in the user's configuration folder (a folder that isn't
// there any more gives the platform's default). In Qt's own dialog, used where
// the desktop offers none, sizes and dates read as Brazilian Portuguese writes
// them, whatever language the system is set to.
#pragma once

#include <QString>

class QWidget;

enum class FileKind {
    Setup,   // setup files (.zvcf)
    Picture, // logo pictures (PNG, JPEG, BMP)
};

// The file chosen to open, or empty when the dialog was cancelled. `title`:
// the dialog's caption; the kind gives its filter.
QString ask_file_to_open(QWidget* parent, FileKind kind, const QString& title);

// The name chosen to save under, or empty when the dialog was cancelled.
// `selected`, when given, is a path whose folder the dialog opens in with its
// name filled in.
QString ask_file_to_save(QWidget* parent, FileKind kind, const QString& title,
                         const QString& selected = {});

// The file the folders are kept in: zorvex-connect/zorvex-connect.conf in the
// platform's configuration folder ($XDG_CONFIG_HOME, by default ~/.config).
QString remembered_folders_file();
// The folder last used for `kind`; empty when none is kept.
QString remembered_folder(FileKind kind);
// Keeps the folder of `file` as the last used for `kind`. A configuration
// folder that can't be written only means nothing is kept.
void remember_folder(FileKind kind, const QString& file);
