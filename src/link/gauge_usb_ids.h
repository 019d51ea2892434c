// The USB ids of the K7Q4X: the one place they are written. The window's
// detector looks for the gauge's serial port with them, and the shipped udev
// rules (packaging/linux/60-zorvex-k7q4x.rules) give the desktop user access
// to exactly these devices; a test holds the two together.
#pragma once

#include <array>

// STMicroelectronics, the maker of the gauge's microcontroller.
inline constexpr int GAUGE_USB_VID = 0x0483;
// The product ids under which the gauge's virtual serial port shows up.
inline constexpr std::array<int, 3> GAUGE_USB_PIDS = {0x5750, 0x5740, 0xA57A};
// The microcontroller's USB DFU boot loader (same vendor), which dfu-util
// flashes after the gauge has restarted into it.
inline constexpr int DFU_BOOTLOADER_USB_PID = 0xDF11;
