// The DFU driver hint on Windows (see dfu_driver_hint.h). libusb reaches the
// boot loader (0483:df11) only through WinUSB, which Windows binds by itself
// only to a device that asks for it.
#include "firmware/dfu_driver_hint.h"

QString dfu_driver_hint() {
    return QStringLiteral(
        "O dfu-util não encontrou o painel no modo DFU. No Windows, o carregador de "
        "inicialização do painel (STM32 BOOTLOADER, USB 0483:DF11) precisa do driver WinUSB: "
        "deixe o painel no modo DFU, instale nele o driver WinUSB uma vez (por exemplo com o "
        "programa Zadig) e use Ajuda → BOOT de novo. O arquivo LEIA-ME.txt, na pasta do "
        "programa, explica os passos.");
}
