// The permission hint (see device_access.h).
#include "link/device_access.h"

// Supplies the one-line advice for a refused device and recognises the dfu-util output that calls
// for it.
QString device_access_hint() {
    return QStringLiteral(
        "Dica: sem permissão de acesso ao aparelho. Instale o pacote zorvex-connect, cujas "
        "regras udev (60-zorvex-k7q4x.rules) dão acesso a quem está na sessão, ou entre no "
        "grupo dialout (sudo usermod -aG dialout $USER, depois saia e entre de novo na "
        "sessão); então desconecte e reconecte o aparelho.");
}

// Case-sensitive, and the name may stand anywhere in the line.
bool is_dfu_access_error(const QString& line) {
    return line.contains(QLatin1String("LIBUSB_ERROR_ACCESS"));
}
