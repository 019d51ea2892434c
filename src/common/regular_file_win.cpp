// Opening a regular file on Windows (see regular_file.h). A device name such
// as CON or COM1 opens the device whatever folder it stands in, and a pipe
// name opens a pipe: the opened handle says which it is.
#include "common/regular_file.h"

#include "common/windows_error.h"

#include <QDir>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

std::optional<RegularFileRefusal> open_regular_file(QFile& file, const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, to be told apart
    // from a file that can't be read. (Opening a pipe's client end never
    // waits on Windows.)
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return RegularFileRefusal{false, windows_error_text(error),
                                  error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND,
                                  error == ERROR_ACCESS_DENIED};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        return RegularFileRefusal{true, {}};
    }
    // The handle becomes a C runtime descriptor, which QFile reads and closes.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return RegularFileRefusal{false, QStringLiteral("sem descritor para o arquivo")};
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        _close(fd);
        return RegularFileRefusal{false, file.errorString()};
    }
    return std::nullopt;
}
