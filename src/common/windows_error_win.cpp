// Windows' error texts (see windows_error.h).
#include "common/windows_error.h"

#include <windows.h>

// The code's text comes from the system's message table, with the code appended; a code without a
// text gives the bare number.
QString windows_error_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    QString text;
    if (length > 0 && buffer)
        text = QString::fromWCharArray(buffer, static_cast<qsizetype>(length)).trimmed();
    // FormatMessageW allocated this buffer. After a failure it is still null, which LocalFree
    // accepts.
    LocalFree(buffer);
    if (text.isEmpty())
        return QStringLiteral("erro %1 do Windows").arg(code);
    return QStringLiteral("%1 (erro %2)").arg(text).arg(code);
}
