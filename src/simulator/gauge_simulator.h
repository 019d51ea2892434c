// Plays the gauge (simulated_gauge.h) on a pseudo-terminal, on a thread of its
// own: the program under test opens the slave end with the real serial port.
// It can be unplugged and plugged in again under a new device name. POSIX
// only.
#pragma once

#include "simulator/fake_ports.h"
#include "simulator/simulated_gauge.h"

#include <QString>

#include <atomic>
#include <thread>

class GaugeSimulator final : public SimulatedGauge {
public:
    // Plugs in at once; listed in `ports` (when given) with the gauge's ids.
    explicit GaugeSimulator(FakePorts* ports = nullptr, int usb_pid = 0x5740);
    // Plays the gauge on an existing terminal device instead, such as the
    // device end of a simulated USB port; unplug and replug don't apply.
    struct AttachTo {
        QString path;
    };
    explicit GaugeSimulator(const AttachTo& device_end);
    ~GaugeSimulator() override;

    // The slave end's device name, e.g. /dev/pts/7.
    QString device() const override;
    bool plugged() const;

    // Hangs up the pty and leaves the port list.
    void unplug();
    // A new pty under a device name other than the last one, listed again.
    void replug();

private:
    void write_now(const QByteArray& bytes) override;

    void open_pty(const QString& avoid_name);
    void close_pty();
    void start_thread();
    void stop_thread();
    void run();

    FakePorts* ports_;
    int usb_pid_;
    int master_fd_ = -1;
    int slave_fd_ = -1;
    QString device_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};
