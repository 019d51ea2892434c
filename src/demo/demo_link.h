// How the demonstration's simulated gauge is plugged in. Each platform has its
// own: demo_link_posix.cpp puts it on a pseudo-terminal of the process, which
// the window opens through the real serial port like a gauge on USB;
// demo_link_win.cpp keeps it inside the program, behind the serial port seam
// (in_process_demo_link, built everywhere), since Windows has no
// pseudo-terminals to offer as a COM port.
#pragma once

#include "link/serial_port.h"

#include <QString>

#include <memory>
#include <vector>

class SimulatedGauge;

class DemoLink {
public:
    virtual ~DemoLink() = default;

    virtual SimulatedGauge& gauge() = 0;
    // The gauge's port with its USB ids, while it is plugged in.
    virtual std::vector<PortInfo> gauge_ports() const = 0;
    // A port for the window: it opens the gauge by its device name, and any
    // other name as the system's port.
    virtual std::unique_ptr<SerialPort> make_port() const = 0;
};

// The platform's link for a gauge listed under `usb_pid` and `description`.
std::unique_ptr<DemoLink> platform_demo_link(int usb_pid, const QString& description);
// The gauge inside the program, named IN_PROCESS_DEMO_DEVICE.
std::unique_ptr<DemoLink> in_process_demo_link(int usb_pid, const QString& description);

inline constexpr const char* IN_PROCESS_DEMO_DEVICE = "DEMO";
