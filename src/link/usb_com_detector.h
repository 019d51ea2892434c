// Finds the gauge among the serial ports by USB vendor and product id.
#pragma once

#include "link/serial_port.h"

#include <QString>

#include <optional>
#include <vector>

class UsbComDetector {
public:
    UsbComDetector(int vid, std::vector<int> pids,
                   std::optional<QString> description_filter = std::nullopt,
                   int open_delay_ms = 800, PortLister lister = list_system_ports);

    // Device name of the first matching port, in enumeration order.
    std::optional<QString> find() const;
    // Searches every 0.2 s until a port matches or `timeout_s` has passed.
    std::optional<QString> wait_for_device(double timeout_s = 10.0) const;
    // One console line per port.
    static void list_all(const PortLister& lister = list_system_ports);

    const int vid;
    const std::vector<int> pids;
    const std::optional<QString> description_filter;
    const int open_delay_ms;

private:
    PortLister lister_;
};

// "0x483"; the fixed word for an absent or zero id.
QString format_usb_id(const std::optional<int>& id);
