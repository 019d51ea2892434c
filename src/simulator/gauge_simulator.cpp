#include "simulator/gauge_simulator.h"

#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

GaugeSimulator::GaugeSimulator(FakePorts* ports, int usb_pid) : ports_(ports), usb_pid_(usb_pid) {
    open_pty(QString());
}

GaugeSimulator::GaugeSimulator(const AttachTo& device_end) : ports_(nullptr), usb_pid_(0) {
    const QByteArray path = device_end.path.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.toStdString());
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    master_fd_ = fd;
    device_ = device_end.path;
    start_thread();
}

GaugeSimulator::~GaugeSimulator() {
    close_pty();
}

QString GaugeSimulator::device() const {
    std::lock_guard lock(mutex_);
    return device_;
}

bool GaugeSimulator::plugged() const {
    std::lock_guard lock(mutex_);
    return master_fd_ >= 0;
}

// The pty's descriptors are the simulator's alone: a program a test starts
// meanwhile (and Wine's server, which outlives it) would otherwise keep the
// pty up after an unplug.
void GaugeSimulator::open_pty(const QString& avoid_name) {
    int spare = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("pty: cannot allocate");
        const QString name = QString::fromLocal8Bit(ptsname(master));
        if (name == avoid_name && attempt == 0) {
            spare = master; // hold this number so the next pty gets another
            continue;
        }
        // Our own slave descriptor keeps the pty up while the program has it
        // closed, and sets the line raw before the program opens it.
        const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0)
            throw std::runtime_error("pty: cannot open slave");
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        {
            std::lock_guard lock(mutex_);
            master_fd_ = master;
            slave_fd_ = slave;
            device_ = name;
            reset_link_state();
        }
        break;
    }
    if (spare >= 0)
        ::close(spare);
    start_thread();
    if (ports_)
        ports_->add(gauge_port(device_, usb_pid_));
}

// The thread also ends on its own, when the gauge leaves for its boot
// loader; it is joined before the next one starts, so a thread is never
// replaced while it can still be joined.
void GaugeSimulator::start_thread() {
    stop_thread();
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void GaugeSimulator::stop_thread() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void GaugeSimulator::close_pty() {
    stop_thread();
    std::lock_guard lock(mutex_);
    if (ports_ && !device_.isEmpty())
        ports_->remove(device_);
    if (master_fd_ >= 0)
        ::close(master_fd_);
    if (slave_fd_ >= 0)
        ::close(slave_fd_);
    master_fd_ = slave_fd_ = -1;
}

void GaugeSimulator::unplug() {
    close_pty();
}

void GaugeSimulator::replug() {
    QString last;
    {
        std::lock_guard lock(mutex_);
        if (master_fd_ >= 0)
            return;
        last = device_;
    }
    open_pty(last);
}

void GaugeSimulator::run() {
    char buffer[4096];
    while (!stop_) {
        int fd;
        {
            std::lock_guard lock(mutex_);
            fd = master_fd_;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 2);
        if (ready > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                handle_bytes(QByteArray(buffer, static_cast<qsizetype>(n)));
        }
        if (serve()) {
            // Leaving for the boot loader: the port disappears.
            std::lock_guard lock(mutex_);
            if (ports_)
                ports_->remove(device_);
            ::close(master_fd_);
            ::close(slave_fd_);
            master_fd_ = slave_fd_ = -1;
            return;
        }
    }
}

void GaugeSimulator::write_now(const QByteArray& bytes) {
    int fd;
    {
        std::lock_guard lock(mutex_);
        fd = master_fd_;
    }
    if (fd < 0)
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                QThread::usleep(200);
                continue;
            }
            return;
        }
        done += n;
    }
}
