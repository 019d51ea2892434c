// The permission hint on Linux: the package's udev rules or the dialout
// group (see device_access.h).
#include "link/device_access.h"

QString device_access_hint() {
    return QStringLiteral(
        "Dica: sem permissão de acesso ao aparelho. Instale o pacote zorvex-connect, cujas "
        "regras udev (60-zorvex-k7q4x.rules) dão acesso a quem está na sessão, ou entre no "
        "grupo dialout (sudo usermod -aG dialout $USER, depois saia e entre de novo na "
        "sessão); então desconecte e reconecte o aparelho.");
}
