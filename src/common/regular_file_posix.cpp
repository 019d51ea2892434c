// Opening a regular file on POSIX systems (see regular_file.h).
#include "common/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<RegularFileRefusal> open_regular_file(QFile& file, const QString& path) {
    // Opened without blocking, so that a pipe without a writer doesn't hold
    // the call, and checked on the descriptor.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // Qt's words for the common errors, in Qt's translation when one is
        // installed.
        return RegularFileRefusal{false, qt_error_string(error),
                                  error == ENOENT || error == ENOTDIR,
                                  error == EACCES || error == EPERM};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return RegularFileRefusal{true, {}};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return RegularFileRefusal{false, file.errorString()};
    }
    return std::nullopt;
}
