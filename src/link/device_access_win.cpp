// The permission hint on Windows (see device_access.h). Every user may open a
// COM port there, so only dfu-util's refused boot loader calls for it: the
// device is held by another program, or bound to a driver other than WinUSB.
#include "link/device_access.h"

QString device_access_hint() {
    return QStringLiteral(
        "Dica: o Windows recusou o acesso ao aparelho. Feche os outros programas que o usam e "
        "confira no Gerenciador de Dispositivos que o carregador de inicialização (STM32 "
        "BOOTLOADER, 0483:df11) usa o driver WinUSB; então desconecte e reconecte o aparelho.");
}
