// Plays the gauge (simulated_gauge.h) inside the program, behind the serial
// port seam: no pseudo-terminal and no COM port. The program's port (port())
// and the gauge's thread hand each other the bytes through two queues, with
// the same blocking reads and read time-outs as a real port. Portable: the
// Windows demonstration runs on it.
#pragma once

#include "link/serial_port.h"
#include "simulator/simulated_gauge.h"

#include <QString>

#include <memory>
#include <thread>

class InProcessGauge final : public SimulatedGauge {
public:
    // Plugs in at once under `device`, the name the port opens it by.
    explicit InProcessGauge(QString device);
    ~InProcessGauge() override;

    QString device() const override;
    // False once the gauge has left for its boot loader (it doesn't come
    // back).
    bool plugged() const;

    // A port that opens this gauge by its device name. It stays safe to use
    // after the gauge is gone: every operation then fails as on an unplugged
    // gauge.
    std::unique_ptr<SerialPort> port() const;

    // The bytes on their way, shared by the gauge and its ports.
    struct Link;

private:
    void write_now(const QByteArray& bytes) override;
    void answer_queued() override;
    void run();

    const QString device_;
    std::shared_ptr<Link> link_;
    std::thread thread_;
};
