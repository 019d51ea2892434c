// The part of the port seam that is the same everywhere (see serial_port.h).
#include "link/serial_port.h"

#include <QSerialPortInfo>

std::vector<PortInfo> list_qt_ports() {
    std::vector<PortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortInfo port;
        port.device = info.systemLocation();
        if (info.hasVendorIdentifier())
            port.vid = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            port.pid = info.productIdentifier();
        port.description = info.description();
        ports.push_back(std::move(port));
    }
    return ports;
}
