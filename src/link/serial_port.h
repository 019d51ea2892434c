// The seam between the device link and the platform's serial ports: the port
// list with USB ids, and a blocking port with the few operations the link,
// the commands and the block transfer use. Tests substitute the list; the
// real port then opens a pseudo-terminal that plays the gauge.
//
// Each platform has its own file for the list and the port:
// serial_port_posix.cpp (sysfs and QSerialPort) and serial_port_win.cpp
// (QSerialPortInfo and the Win32 communications API).
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct PortInfo {
    QString device;         // the name used to open the port
    std::optional<int> vid; // absent for ports that are not USB devices
    std::optional<int> pid;
    QString description;
};

using PortLister = std::function<std::vector<PortInfo>()>;

// The platform's port list: read from sysfs on Linux (sysfs_ports.h), from
// QSerialPortInfo elsewhere or when sysfs can't be read. On Windows each port
// is named as its users know it ("COM3").
std::vector<PortInfo> list_system_ports();
// QSerialPortInfo::availablePorts(), each named by its system location
// ("/dev/ttyACM0", "\\.\COM3").
std::vector<PortInfo> list_qt_ports();

// Every port failure: the text is the port's own error text.
class SerialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opening failed because this user may not read and write the port's device
// file (on Linux: not in the rules' seat ACL nor in the dialout group). The
// text is the port's own, as for any SerialError. Never on Windows, where a
// refused COM port is one that another program holds.
class SerialAccessDenied : public SerialError {
public:
    using SerialError::SerialError;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens `name` at `baud`, 8 data bits, no parity, one stop bit, with a read
    // time-out of `timeout_s` seconds.
    virtual void open(const QString& name, int baud, double timeout_s) = 0;
    virtual bool is_open() const = 0;
    // Bytes received and waiting to be read.
    virtual qint64 in_waiting() = 0;
    // Bytes up to and including the next line feed, or what arrived before the
    // read time-out ran out.
    virtual QByteArray readline() = 0;
    // One byte, or an empty array when none came within the read time-out.
    virtual QByteArray read_byte() = 0;
    virtual void write(const QByteArray& data) = 0;
    // Waits until everything written has gone out.
    virtual void flush() = 0;
    virtual void set_timeout(double timeout_s) = 0;
    virtual double timeout() const = 0;
    virtual void close() = 0;
};

using PortFactory = std::function<std::unique_ptr<SerialPort>()>;

// The platform's port: QSerialPort on POSIX systems; on Windows the Win32
// communications API with blocking reads bounded by COMMTIMEOUTS.
std::unique_ptr<SerialPort> make_system_port();
