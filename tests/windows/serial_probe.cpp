// Drives the Windows serial port (make_system_port, link/serial_port_win.cpp)
// from its standard input, one command a line, for a test on the Linux side
// that plays the gauge on the pseudo-terminal behind the COM port
// (tests/wine/test_wine_serial.cpp). Each command answers one line:
//   open NAME SECONDS   "ok" or "error TEXT"
//   write HEX           the bytes written and flushed: "ok" or "error TEXT"
//   readline            "bytes HEX MS" (what came, the milliseconds it took)
//   read_byte           "bytes HEX MS"
//   in_waiting          "count N" or "error TEXT"
//   timeout SECONDS     set_timeout: "ok"
//   is_open             "open 1" or "open 0"
//   close               "ok"
//   list TIMES          the system's port list that many times: "ports N CPU_MS"
//                       (the ports of the last listing, the CPU time of all)
//   poll SECONDS        as the link's poll does while the gauge is silent:
//                       in_waiting every 50 ms for that long, "ok POLLS CPU_MS"
//                       (the process's CPU time meanwhile)
//   transfer HEX        the bytes sent as a logo is (send_buffer, operation 4,
//                       offset 0x20000, 1 ms gaps) once the gauge's ready
//                       byte has come: "ok MS" or "error TEXT"
// A failure of readline or read_byte answers "error TEXT" too.
#include "link/serial_port.h"
#include "transfer/xmodem_sender.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <windows.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace {

// The process's CPU time so far, user and system, in milliseconds.
qint64 cpu_ms() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return -1;
    const auto ms = [](const FILETIME& t) {
        return static_cast<qint64>(
            (static_cast<quint64>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000);
    };
    return ms(kernel) + ms(user);
}

void answer(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString timed_bytes(SerialPort& port, QByteArray (SerialPort::*read)()) {
    QElapsedTimer clock;
    clock.start();
    const QByteArray bytes = (port.*read)();
    return QStringLiteral("bytes %1 %2")
        .arg(QString::fromLatin1(bytes.toHex()), QString::number(clock.elapsed()));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const std::unique_ptr<SerialPort> port = make_system_port();
    std::string text;
    while (std::getline(std::cin, text)) {
        const QStringList words =
            QString::fromStdString(text).trimmed().split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString& command = words.front();
        try {
            if (command == QLatin1String("open") && words.size() == 3) {
                port->open(words[1], 115200, words[2].toDouble());
                answer(QStringLiteral("ok"));
            } else if (command == QLatin1String("write") && words.size() == 2) {
                port->write(QByteArray::fromHex(words[1].toLatin1()));
                port->flush();
                answer(QStringLiteral("ok"));
            } else if (command == QLatin1String("readline")) {
                answer(timed_bytes(*port, &SerialPort::readline));
            } else if (command == QLatin1String("read_byte")) {
                answer(timed_bytes(*port, &SerialPort::read_byte));
            } else if (command == QLatin1String("in_waiting")) {
                answer(QStringLiteral("count %1").arg(port->in_waiting()));
            } else if (command == QLatin1String("timeout") && words.size() == 2) {
                port->set_timeout(words[1].toDouble());
                answer(QStringLiteral("ok"));
            } else if (command == QLatin1String("is_open")) {
                answer(QStringLiteral("open %1").arg(port->is_open() ? 1 : 0));
            } else if (command == QLatin1String("transfer") && words.size() == 2) {
                SendOptions options;
                options.operation_type = 4;
                options.address_offset = 0x20000;
                options.interpacket_gap_ms = 1;
                QElapsedTimer clock;
                clock.start();
                send_buffer(*port, QByteArray::fromHex(words[1].toLatin1()), options);
                answer(QStringLiteral("ok %1").arg(clock.elapsed()));
            } else if (command == QLatin1String("poll") && words.size() == 2) {
                const qint64 cpu_before = cpu_ms();
                QElapsedTimer clock;
                clock.start();
                int polls = 0;
                while (clock.elapsed() < static_cast<qint64>(words[1].toDouble() * 1000)) {
                    if (port->in_waiting() > 0)
                        (void)port->readline();
                    ++polls;
                    QThread::msleep(50);
                }
                answer(QStringLiteral("ok %1 %2").arg(polls).arg(cpu_ms() - cpu_before));
            } else if (command == QLatin1String("list") && words.size() == 2) {
                const qint64 cpu_before = cpu_ms();
                std::size_t ports = 0;
                for (int i = 0; i < words[1].toInt(); ++i)
                    ports = list_system_ports().size();
                answer(QStringLiteral("ports %1 %2").arg(ports).arg(cpu_ms() - cpu_before));
            } else if (command == QLatin1String("close")) {
                port->close();
                answer(QStringLiteral("ok"));
            } else {
                answer(QStringLiteral("error unknown command"));
            }
        } catch (const std::exception& e) {
            answer(QStringLiteral("error ") + QString::fromUtf8(e.what()));
        }
    }
    return 0;
}
