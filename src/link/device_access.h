// What the configurator tells a user whose account may not open the gauge:
// its serial port refused for lack of permission, or its DFU boot loader
// refused to dfu-util. One line, written on the console beside the failure.
#pragma once

#include <QString>

// "Dica: ..." naming the shipped udev rules, the dialout group and the re-plug.
QString device_access_hint();

// True for a line of dfu-util's output that says the USB device could not be
// opened for lack of permission (libusb's LIBUSB_ERROR_ACCESS).
bool is_dfu_access_error(const QString& line);
