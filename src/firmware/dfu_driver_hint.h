// What the box of a failed DFU update adds when dfu-util found no boot loader
// to flash: the step the user takes where the system needs one. Empty on
// Linux (the package's udev rules give the boot loader to the user);
// on Windows, the WinUSB driver that libusb needs on the boot loader.
#pragma once

#include <QString>

QString dfu_driver_hint();
