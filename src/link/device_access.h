// What the configurator tells a user whose account may not open the gauge:
// its serial port refused for lack of permission, or its DFU boot loader
// refused to dfu-util. One line, written on the console beside the failure.
// The hint is the platform's own: device_access_posix.cpp (udev rules and the
// dialout group), device_access_win.cpp (another program, the WinUSB driver).
#pragma once

#include <QString>

// "Dica: ..." saying what gives this user access, and to re-plug the gauge.
QString device_access_hint();

// True for a line of dfu-util's output that says the USB device could not be
// opened for lack of permission (libusb's LIBUSB_ERROR_ACCESS).
bool is_dfu_access_error(const QString& line);
