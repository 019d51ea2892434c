// The serial port on Windows (see serial_port.h): the port list from
// QSerialPortInfo, whose SetupAPI enumeration reports the USB ids, and a COM
// port through the Win32 communications API.
//
// The port reads with plain blocking ReadFile calls, bounded by COMMTIMEOUTS,
// no overlapped I/O: a read asks either for exactly the bytes the driver
// already holds (ClearCommError's count), which returns at once, or for one
// byte, which returns as soon as it comes or when the read time-out runs out.
// Between reads the port costs nothing: counting the waiting bytes is one
// ClearCommError, which is also where a gauge that has gone shows.
#include "link/serial_port.h"

#include "common/windows_error.h"

#include <QElapsedTimer>

#include <windows.h>

#include <algorithm>
#include <limits>

std::vector<PortInfo> list_system_ports() {
    std::vector<PortInfo> ports = list_qt_ports();
    for (PortInfo& port : ports)
        if (port.device.startsWith(QLatin1String("\\\\.\\")))
            port.device = port.device.mid(4);
    return ports;
}

namespace {

[[noreturn]] void fail(const QString& text) {
    throw SerialError(text.toStdString());
}

[[noreturn]] void fail_with(DWORD code) {
    fail(windows_error_text(code));
}

// How long one write may take before it counts as stuck (as on POSIX).
constexpr DWORD WRITE_TIMEOUT_MS = 1000;
// The most one read takes from the driver at a time.
constexpr DWORD READ_CHUNK = 64 * 1024;

class Win32SerialPort final : public SerialPort {
public:
    Win32SerialPort() = default;
    ~Win32SerialPort() override { close(); }
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    void open(const QString& name, int baud, double timeout_s) override {
        close();
        // COM10 and up open only through the device namespace; the short
        // names below it do too.
        const QString path =
            name.startsWith(QLatin1String("\\\\.\\")) ? name : QStringLiteral("\\\\.\\") + name;
        const HANDLE handle =
            CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()),
                        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            QString text = windows_error_text(code);
            // A COM port is opened by one program at a time.
            if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION)
                text +=
                    QStringLiteral("; a porta %1 pode estar aberta em outro programa").arg(name);
            fail(text);
        }
        handle_ = handle;
        try {
            configure(static_cast<DWORD>(baud));
            timeout_ms_ = to_ms(timeout_s);
            apply_read_timeout(timeout_ms_);
        } catch (...) {
            close();
            throw;
        }
    }

    bool is_open() const override { return handle_ != INVALID_HANDLE_VALUE; }

    qint64 in_waiting() override {
        ensure_open();
        return received_.size() + static_cast<qint64>(driver_status().cbInQue);
    }

    QByteArray readline() override {
        ensure_open();
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            take_what_waits();
            const qsizetype end = received_.indexOf('\n');
            if (end >= 0)
                return take(end + 1);
            const qint64 left = timeout_ms_ - clock.elapsed();
            if (left <= 0)
                break;
            wait_for_byte(left);
        }
        return take(received_.size());
    }

    QByteArray read_byte() override {
        ensure_open();
        if (received_.isEmpty()) {
            QElapsedTimer clock;
            clock.start();
            // A read that ends early without a byte (a line that went down
            // under it) is tried again within the same time-out.
            for (qint64 left = timeout_ms_; received_.isEmpty() && left > 0;
                 left = timeout_ms_ - clock.elapsed())
                wait_for_byte(left);
            if (received_.isEmpty())
                return {};
        }
        return take(1);
    }

    void write(const QByteArray& data) override {
        ensure_open();
        qsizetype done = 0;
        while (done < data.size()) {
            const DWORD want = static_cast<DWORD>(
                std::min<qsizetype>(data.size() - done, std::numeric_limits<DWORD>::max()));
            DWORD written = 0;
            if (!WriteFile(handle_, data.constData() + done, want, &written, nullptr))
                fail_with(GetLastError());
            if (written == 0)
                fail(QStringLiteral("Tempo esgotado ao escrever na porta serial"));
            done += written;
        }
    }

    void flush() override {
        ensure_open();
        // WriteFile has handed the bytes to the driver; wait until it has
        // sent them too.
        QElapsedTimer clock;
        clock.start();
        while (driver_status().cbOutQue > 0) {
            if (clock.elapsed() >= WRITE_TIMEOUT_MS)
                fail(QStringLiteral("Tempo esgotado ao escrever na porta serial"));
            Sleep(1);
        }
    }

    void set_timeout(double timeout_s) override { timeout_ms_ = to_ms(timeout_s); }
    double timeout() const override { return static_cast<double>(timeout_ms_) / 1000.0; }

    void close() override {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        received_.clear();
        applied_timeout_ms_ = -1;
    }

private:
    static qint64 to_ms(double s) { return static_cast<qint64>(s * 1000.0 + 0.5); }

    void ensure_open() const {
        if (handle_ == INVALID_HANDLE_VALUE)
            fail(QStringLiteral("Porta serial fechada"));
    }

    // 8N1 at `baud`, raw bytes, no flow control; DTR and RTS raised, as
    // opening a serial device does on Linux.
    void configure(DWORD baud) {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(handle_, &dcb))
            fail_with(GetLastError());
        dcb.BaudRate = baud;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fAbortOnError = FALSE;
        if (!SetCommState(handle_, &dcb))
            fail_with(GetLastError());
    }

    // Reads wait up to `ms` for the bytes they ask for; 0 returns at once
    // with what is there. Set only when it changes.
    void apply_read_timeout(qint64 ms) {
        ms = std::clamp<qint64>(ms, 0, MAXDWORD - 1);
        if (ms == applied_timeout_ms_)
            return;
        COMMTIMEOUTS timeouts{};
        if (ms == 0)
            timeouts.ReadIntervalTimeout = MAXDWORD;
        else
            timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(ms);
        timeouts.WriteTotalTimeoutConstant = WRITE_TIMEOUT_MS;
        if (!SetCommTimeouts(handle_, &timeouts))
            fail_with(GetLastError());
        applied_timeout_ms_ = ms;
    }

    // The driver's counts. A port whose device has gone (unplugged, its
    // driver stopped) fails here.
    COMSTAT driver_status() {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle_, &errors, &status))
            fail(QStringLiteral("Porta serial desconectada (%1)")
                     .arg(windows_error_text(GetLastError())));
        // Line errors (framing, overrun, parity, break) are cleared with the
        // call; a USB virtual port has no line to make them on.
        return status;
    }

    // Takes every byte the driver holds, without waiting.
    void take_what_waits() {
        const DWORD waiting = std::min(driver_status().cbInQue, READ_CHUNK);
        if (waiting > 0)
            read_into_buffer(waiting);
    }

    // Waits up to `ms` for one byte.
    void wait_for_byte(qint64 ms) {
        apply_read_timeout(ms);
        read_into_buffer(1);
    }

    void read_into_buffer(DWORD count) {
        const qsizetype before = received_.size();
        received_.resize(before + count);
        DWORD got = 0;
        if (!ReadFile(handle_, received_.data() + before, count, &got, nullptr)) {
            const DWORD code = GetLastError();
            received_.resize(before);
            fail_with(code);
        }
        received_.resize(before + static_cast<qsizetype>(got));
    }

    QByteArray take(qsizetype count) {
        QByteArray bytes = received_.left(count);
        received_.remove(0, count);
        return bytes;
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    // Bytes read from the driver and not yet handed on.
    QByteArray received_;
    qint64 timeout_ms_ = 100;
    qint64 applied_timeout_ms_ = -1;
};

} // namespace

std::unique_ptr<SerialPort> make_system_port() {
    return std::make_unique<Win32SerialPort>();
}
