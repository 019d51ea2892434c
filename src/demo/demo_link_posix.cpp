// The demonstration's gauge on a pseudo-terminal (see demo_link.h).
#include "demo/demo_link.h"

#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"

namespace {

// Keeps the simulated gauge and the port list that announces it together, so both last as long as
// the link.
class PtyDemoLink final : public DemoLink {
public:
    PtyDemoLink(int usb_pid, const QString& description) : gauge_(nullptr, usb_pid) {
        // The device name comes from the gauge, so the port can be listed only once gauge_ is
        // built.
        ports_.add(gauge_port(gauge_.device(), usb_pid, description));
    }

    SimulatedGauge& gauge() override { return gauge_; }
    std::vector<PortInfo> gauge_ports() const override { return ports_.lister()(); }
    std::unique_ptr<SerialPort> make_port() const override { return make_system_port(); }

private:
    FakePorts ports_;
    GaugeSimulator gauge_;
};

} // namespace

std::unique_ptr<DemoLink> platform_demo_link(int usb_pid, const QString& description) {
    return std::make_unique<PtyDemoLink>(usb_pid, description);
}
