// The demonstration's gauge inside the program (see demo_link.h).
#include "demo/demo_link.h"

#include "simulator/fake_ports.h"
#include "simulator/in_process_gauge.h"

namespace {

// Opens the gauge by its name, any other port as the system's.
class DemoPort final : public SerialPort {
public:
    explicit DemoPort(const InProcessGauge& gauge) : gauge_(gauge) {}

    void open(const QString& name, int baud, double timeout_s) override {
        // Lets go of the port from an earlier open before `port_` is replaced.
        close();
        // Chosen again at each open, so one DemoPort can go from the gauge to a system port and
        // back.
        port_ = name == gauge_.device() ? gauge_.port() : make_system_port();
        port_->open(name, baud, timeout_s);
    }
    bool is_open() const override { return port_ && port_->is_open(); }
    qint64 in_waiting() override { return opened().in_waiting(); }
    QByteArray readline() override { return opened().readline(); }
    QByteArray read_byte() override { return opened().read_byte(); }
    void write(const QByteArray& data) override { opened().write(data); }
    void flush() override { opened().flush(); }
    void set_timeout(double timeout_s) override { opened().set_timeout(timeout_s); }
    // Before the first open there is no port to ask, so 0.1 is reported; `set_timeout` throws that
    // early.
    double timeout() const override { return port_ ? port_->timeout() : 0.1; }
    // The port object is kept after closing, so later calls still reach it and its own closed
    // behaviour decides. Closing before any open does nothing.
    void close() override {
        if (port_)
            port_->close();
    }

private:
    // Calls that need a port come through here, so before the first open they throw SerialError
    // instead of dereferencing null.
    SerialPort& opened() const {
        if (!port_)
            throw SerialError("Porta serial fechada");
        return *port_;
    }

    // A reference into the link that made this port, so that link must outlive it.
    const InProcessGauge& gauge_;
    std::unique_ptr<SerialPort> port_;
};

class InProcessDemoLink final : public DemoLink {
public:
    InProcessDemoLink(int usb_pid, const QString& description)
        : usb_pid_(usb_pid), description_(description),
          gauge_(QString::fromLatin1(IN_PROCESS_DEMO_DEVICE)) {}

    SimulatedGauge& gauge() override { return gauge_; }
    std::vector<PortInfo> gauge_ports() const override {
        // Checked on each call, so the listing follows the gauge being unplugged.
        if (!gauge_.plugged())
            return {};
        return {gauge_port(gauge_.device(), usb_pid_, description_)};
    }
    std::unique_ptr<SerialPort> make_port() const override {
        return std::make_unique<DemoPort>(gauge_);
    }

private:
    const int usb_pid_;
    const QString description_;
    InProcessGauge gauge_;
};

} // namespace

std::unique_ptr<DemoLink> in_process_demo_link(int usb_pid, const QString& description) {
    return std::make_unique<InProcessDemoLink>(usb_pid, description);
}
