// A port list the tests control: it reports a pseudo-terminal as the USB
// port of the gauge, so the real QSerialPort opens the simulator.
#pragma once

#include "link/serial_port.h"

#include <memory>
#include <mutex>
#include <vector>

PortInfo gauge_port(const QString& device, int pid = 0x5740,
                    const QString& description = QStringLiteral("K7Q4X Virtual COM Port"));

class FakePorts {
public:
    FakePorts();

    void add(const PortInfo& port);
    void remove(const QString& device);
    void clear();
    std::vector<PortInfo> list() const;
    bool contains(const QString& device) const;
    // A lister to hand to MainWindow or UsbComDetector; it stays valid after
    // this object is gone (then it lists nothing).
    PortLister lister() const;

private:
    struct State {
        mutable std::mutex mutex;
        std::vector<PortInfo> ports;
    };
    std::shared_ptr<State> state_;
};
