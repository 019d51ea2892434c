// The serial port list read straight from Linux's sysfs: the same ports, in
// the same order and with the same USB ids and product texts as Qt's
// QSerialPortInfo reports on a host with a udev database, but without
// libudev's check of every path, and with the ids also on hosts that have
// libudev but no udev database.
#pragma once

#include "link/serial_port.h"

#include <QString>

#include <optional>
#include <vector>

// Lists the ports under `sys_root` (the sysfs mount point; tests pass a
// prepared tree). Device names are "/dev/" plus the tty's DEVNAME. Absent
// when the tty class can't be read (not Linux, no sysfs): the caller then
// asks QSerialPortInfo.
//
// Which ttys count, as QSerialPortInfo decides with libudev:
//  - a tty whose nearest parent device is driven by "serial8250" only when
//    the port has a UART type (sysfs `type`, else TIOCGSERIAL on the node);
//  - virtual ttys (those without a parent device) only for rfcomm, tnt
//    (null-modem pairs) and ttyGS (USB gadget) ports;
//  - every other tty with a parent device.
// Order: by sysfs device path, compared one path component at a time.
// Ids and description come from the nearest USB device up the tree (idVendor,
// idProduct, product); a port on a PCI device without USB in between gets the
// PCI vendor and device ids and no description.
std::optional<std::vector<PortInfo>>
list_sysfs_ports(const QString& sys_root = QStringLiteral("/sys"));
