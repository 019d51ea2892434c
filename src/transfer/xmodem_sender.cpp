#include "xmodem_sender.h"

#include "link/serial_port.h"

QByteArray build_packet(std::uint64_t, std::uint64_t, std::uint64_t, const QByteArray&) {
    return {};
}

void send_buffer(SerialPort&, const QByteArray&, const SendOptions&) {}
