// The serial port on POSIX systems: the port list from sysfs (Linux) or
// QSerialPortInfo, and a blocking port over QSerialPort (see serial_port.h).
#include "link/serial_port.h"

#include "link/sysfs_ports.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPort>

#include <cerrno>
#include <poll.h>

std::vector<PortInfo> list_system_ports() {
    if (std::optional<std::vector<PortInfo>> ports = list_sysfs_ports())
        return std::move(*ports);
    return list_qt_ports();
}

namespace {

// Blocking use of QSerialPort: every wait goes through waitForReadyRead /
// waitForBytesWritten, bounded by the read time-out, on a monotonic clock.
class QtSerialPort final : public SerialPort {
public:
    void open(const QString& name, int baud, double timeout_s) override {
        port_.close();
        port_.setPortName(name);
        port_.setBaudRate(baud);
        // Bytes the driver holds stay there once this much is buffered, so a
        // gauge that floods the link can't grow the program's memory.
        port_.setReadBufferSize(1 << 20);
        if (!port_.open(QIODevice::ReadWrite)) {
            if (port_.error() == QSerialPort::PermissionError && lacks_access(name))
                throw SerialAccessDenied(error_text());
            throw SerialError(error_text());
        }
        port_.clearError();
        timeout_ms_ = to_ms(timeout_s);
    }

    bool is_open() const override { return port_.isOpen(); }

    qint64 in_waiting() override {
        ensure_open();
        // One look at the port says whether the driver holds bytes and
        // whether the line has hung up; an idle port costs that one system
        // call, and only a readable one is woken. Qt 6.4 reports a hung-up
        // line as a read error, Qt 6.8 sets no error at all.
        const PortState state = look_at_port();
        if (state.readable)
            port_.waitForReadyRead(0); // take up what the driver holds
        check_error();
        const qint64 waiting = port_.bytesAvailable();
        if (waiting == 0 && state.hung_up)
            throw SerialError("Porta serial desconectada");
        return waiting;
    }

    QByteArray readline() override {
        ensure_open();
        if (wait_for_bytes([this] { return port_.canReadLine(); }))
            return port_.readLine();
        check_error();
        return port_.readAll();
    }

    QByteArray read_byte() override {
        ensure_open();
        wait_for_bytes([this] { return port_.bytesAvailable() > 0; });
        check_error();
        return port_.read(1);
    }

    void write(const QByteArray& data) override {
        ensure_open();
        if (port_.write(data) != data.size())
            throw SerialError(error_text());
        // Hand the bytes to the driver now; QSerialPort would otherwise keep
        // them until the event loop runs.
        drain();
    }

    void flush() override {
        ensure_open();
        drain();
        check_error();
    }

    void set_timeout(double timeout_s) override { timeout_ms_ = to_ms(timeout_s); }
    double timeout() const override { return timeout_ms_ / 1000.0; }

    void close() override { port_.close(); }

private:
    static qint64 to_ms(double s) { return static_cast<qint64>(s * 1000.0 + 0.5); }

    std::string error_text() const { return port_.errorString().toStdString(); }

    // QSerialPort reports a port held by another program (busy, locked) as a
    // permission error too; only a device file this user can't read and write
    // is a matter of access.
    static bool lacks_access(const QString& name) {
        const QFileInfo file(name);
        return file.exists() && !(file.isReadable() && file.isWritable());
    }

    void ensure_open() const {
        if (!port_.isOpen())
            throw SerialError("Porta serial fechada");
    }

    // Waits until QSerialPort has handed everything to the driver.
    void drain() {
        constexpr qint64 write_timeout_ms = 1000;
        QElapsedTimer clock;
        clock.start();
        while (port_.bytesToWrite() > 0) {
            const qint64 left = write_timeout_ms - clock.elapsed();
            if (left > 0 && port_.waitForBytesWritten(static_cast<int>(left)))
                continue;
            // The wait also gives up on an empty read (see check_error);
            // only the deadline makes it a time-out.
            check_error();
            if (clock.elapsed() >= write_timeout_ms)
                throw SerialError("Tempo esgotado ao escrever na porta serial");
        }
    }

    // Waits for bytes until `ready` holds (true) or the read time-out has
    // passed (false).
    template <typename Ready> bool wait_for_bytes(Ready ready) {
        QElapsedTimer clock;
        clock.start();
        while (!ready()) {
            const qint64 left = timeout_ms_ - clock.elapsed();
            if (left <= 0)
                return false;
            if (!port_.waitForReadyRead(static_cast<int>(left)))
                after_failed_wait();
        }
        return true;
    }

    // A wait for bytes that returned without any: a time-out, an empty read,
    // or a hung-up line that Qt may not report as an error (Qt 6.8 doesn't).
    void after_failed_wait() {
        check_error();
        if (look_at_port().hung_up)
            throw SerialError("Porta serial desconectada");
    }

    struct PortState {
        bool readable = false; // bytes wait in the driver (or may: no poll())
        bool hung_up = false;
    };

    // A poll() of the port that doesn't wait. A port that can't be polled
    // counts as hung up.
    PortState look_at_port() {
        pollfd p{static_cast<int>(port_.handle()), POLLIN, 0};
        if (::poll(&p, 1, 0) < 0)
            return {false, errno != EINTR};
        return {(p.revents & POLLIN) != 0, (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0};
    }

    void check_error() {
        const auto error = port_.error();
        if (error == QSerialPort::NoError)
            return;
        if (error == QSerialPort::TimeoutError) {
            port_.clearError();
            return;
        }
        if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError) {
            // QSerialPort reads on two paths: its event-driven notifier and
            // the blocking waits used here. When one has taken the bytes the
            // other was woken for, the second read finds nothing, and
            // QSerialPort reports that empty read as an error carrying
            // whatever the last system call left in errno ("No such file or
            // directory", "Resource temporarily unavailable"). An empty read
            // on a line that is still up only means no bytes yet.
            if (!line_hung_up()) {
                port_.clearError();
                return;
            }
            port_.clearError();
            throw SerialError("Porta serial desconectada");
        }
        const std::string text = error_text();
        port_.clearError();
        throw SerialError(text);
    }

    // True when the port's line has gone: the device was unplugged or its
    // far end hung up.
    bool line_hung_up() { return look_at_port().hung_up; }

    QSerialPort port_;
    qint64 timeout_ms_ = 100;
};

} // namespace

std::unique_ptr<SerialPort> make_system_port() {
    return std::make_unique<QtSerialPort>();
}
