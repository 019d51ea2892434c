// Opening a file for reading only when it is a regular file. A named pipe, a
// device or a folder is refused before anything waits on it: opening a pipe
// blocks until some writer comes along, and reading a device (a terminal,
// Windows' CON or COM1) may never end. The check is made on the opened file
// itself, so the name can't be swapped between the check and the read.
// Each platform has its own file: regular_file_posix.cpp (open() without
// blocking, then fstat()), regular_file_win.cpp (CreateFile, then the
// handle's file type and attributes).
#pragma once

#include <QFile>
#include <QString>

#include <optional>

struct RegularFileRefusal {
    // True when the file exists but is not a regular file; otherwise the
    // file could not be opened, for the reason in `detail`.
    bool not_regular = false;
    QString detail;
    // Of a file that could not be opened: there is none by that name, or it
    // may not be read.
    bool missing = false;
    bool no_permission = false;
};

// Opens `path` read-only into `file`; the refusal when it can't.
std::optional<RegularFileRefusal> open_regular_file(QFile& file, const QString& path);
