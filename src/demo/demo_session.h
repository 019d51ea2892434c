// The demonstration: a simulated K7Q4X gauge, listed with the gauge's USB ids
// in front of the system's ports, and the configurator's window, which finds
// and opens it like a gauge on USB: on Linux on a pseudo-terminal of this
// process through the real serial port, on Windows inside the program behind
// the serial port seam (demo_link.h). The gauge starts from a lived-in state
// (three pages, a car that lacks a few PIDs) and keeps what is saved to it
// while the session lasts; it receives logo and firmware transfers.
#pragma once

#include "demo/demo_link.h"
#include "link/serial_port.h"

#include <QByteArray>

#include <memory>

class MainWindow;
class SimulatedGauge;
class XmodemReceiver;

// The product id under which the simulated gauge is listed (one the window's
// detector accepts).
inline constexpr int DEMO_USB_PID = 0x5740;
inline constexpr const char* DEMO_PORT_DESCRIPTION = "K7Q4X Virtual COM Port (demonstração)";

class DemoSession {
public:
    // Plugs the simulated gauge in, on the platform's link.
    DemoSession();
    // Plugs it in on `link` (tests: the link of another platform).
    explicit DemoSession(std::unique_ptr<DemoLink> link);
    ~DemoSession();
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    // The Read answer of the gauge as the session starts.
    static QByteArray starting_state();

    // The simulated gauge first, then the system's ports.
    PortLister lister() const;
    // The demonstration's window; it must be gone before the session is.
    std::unique_ptr<MainWindow> make_window() const;

    SimulatedGauge& gauge() { return link_->gauge(); }
    XmodemReceiver& receiver() { return *receiver_; }

private:
    std::unique_ptr<DemoLink> link_;
    std::shared_ptr<XmodemReceiver> receiver_;
};
