#include "simulator/in_process_gauge.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

struct InProcessGauge::Link {
    std::mutex mutex;
    // Wakes the gauge: bytes from the program, an answer queued, the end.
    std::condition_variable to_gauge_cv;
    // Wakes a port that waits for bytes.
    std::condition_variable to_program_cv;
    QByteArray to_gauge;
    QByteArray to_program;
    bool plugged = true;
    bool stop = false;
    // Answers queued from outside the gauge's thread since it last looked.
    bool answer_queued = false;
    // One port holds the gauge at a time, as a COM port is held.
    bool held = false;
};

namespace {

using Link = InProcessGauge::Link;

[[noreturn]] void unplugged() {
    throw SerialError("Porta serial desconectada");
}

// The program's end of the link. Like the system's port it reads with the
// read time-out, at most, and hands on what arrived when it runs out.
class InProcessPort final : public SerialPort {
public:
    InProcessPort(std::shared_ptr<Link> link, QString device)
        : link_(std::move(link)), device_(std::move(device)) {}
    ~InProcessPort() override { close(); }

    void open(const QString& name, int, double timeout_s) override {
        close();
        std::lock_guard lock(link_->mutex);
        if (name != device_ || !link_->plugged)
            throw SerialError("Aparelho simulado não encontrado: " + name.toStdString());
        if (link_->held)
            throw SerialError("Aparelho simulado já aberto por outra porta");
        link_->held = true;
        // What the gauge said while no port held it is gone with the line.
        link_->to_program.clear();
        open_ = true;
        timeout_ms_ = to_ms(timeout_s);
    }

    bool is_open() const override { return open_; }

    qint64 in_waiting() override {
        std::lock_guard lock(link_->mutex);
        ensure_usable();
        return link_->to_program.size();
    }

    QByteArray readline() override {
        return take_when([](const QByteArray& bytes) -> qsizetype {
            const qsizetype end = bytes.indexOf('\n');
            return end < 0 ? -1 : end + 1;
        });
    }

    QByteArray read_byte() override {
        return take_when(
            [](const QByteArray& bytes) -> qsizetype { return bytes.isEmpty() ? -1 : 1; });
    }

    void write(const QByteArray& data) override {
        {
            std::lock_guard lock(link_->mutex);
            ensure_usable();
            link_->to_gauge.append(data);
        }
        link_->to_gauge_cv.notify_all();
    }

    // The gauge has the bytes as soon as write() returns.
    void flush() override {
        std::lock_guard lock(link_->mutex);
        ensure_usable();
    }

    void set_timeout(double timeout_s) override { timeout_ms_ = to_ms(timeout_s); }
    double timeout() const override { return static_cast<double>(timeout_ms_) / 1000.0; }

    void close() override {
        if (!open_)
            return;
        open_ = false;
        std::lock_guard lock(link_->mutex);
        link_->held = false;
    }

private:
    static qint64 to_ms(double s) { return static_cast<qint64>(s * 1000.0 + 0.5); }

    // Link mutex held.
    void ensure_usable() const {
        if (!open_)
            throw SerialError("Porta serial fechada");
        if (!link_->plugged)
            unplugged();
    }

    // Waits up to the read time-out until `complete` finds how many of the
    // waiting bytes to take; then takes them, or what has arrived when the
    // time is up.
    template <class Complete> QByteArray take_when(Complete complete) {
        std::unique_lock lock(link_->mutex);
        ensure_usable();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
        qsizetype count = complete(link_->to_program);
        while (count < 0 && link_->plugged &&
               link_->to_program_cv.wait_until(lock, deadline) != std::cv_status::timeout)
            count = complete(link_->to_program);
        if (count < 0 && !link_->plugged && link_->to_program.isEmpty())
            unplugged();
        // The time is up: what has arrived.
        if (count < 0)
            count = link_->to_program.size();
        QByteArray bytes = link_->to_program.left(count);
        link_->to_program.remove(0, count);
        return bytes;
    }

    std::shared_ptr<Link> link_;
    const QString device_;
    bool open_ = false;
    qint64 timeout_ms_ = 100;
};

} // namespace

InProcessGauge::InProcessGauge(QString device)
    : device_(std::move(device)), link_(std::make_shared<Link>()) {
    thread_ = std::thread([this] { run(); });
}

InProcessGauge::~InProcessGauge() {
    {
        std::lock_guard lock(link_->mutex);
        link_->stop = true;
        link_->plugged = false;
    }
    link_->to_gauge_cv.notify_all();
    link_->to_program_cv.notify_all();
    thread_.join();
}

QString InProcessGauge::device() const {
    return device_;
}

bool InProcessGauge::plugged() const {
    std::lock_guard lock(link_->mutex);
    return link_->plugged;
}

std::unique_ptr<SerialPort> InProcessGauge::port() const {
    return std::make_unique<InProcessPort>(link_, device_);
}

void InProcessGauge::write_now(const QByteArray& bytes) {
    {
        std::lock_guard lock(link_->mutex);
        // Nobody at the other end: what the gauge says is lost, as on a
        // serial line no program has open.
        if (!link_->plugged || !link_->held)
            return;
        link_->to_program.append(bytes);
    }
    link_->to_program_cv.notify_all();
}

void InProcessGauge::answer_queued() {
    {
        std::lock_guard lock(link_->mutex);
        link_->answer_queued = true;
    }
    link_->to_gauge_cv.notify_all();
}

// Sleeps until bytes come, an answer is due or the gauge is stopped: an idle
// gauge costs nothing.
void InProcessGauge::run() {
    for (;;) {
        const std::optional<Clock::time_point> next = next_service();
        QByteArray bytes;
        {
            std::unique_lock lock(link_->mutex);
            const auto ready = [this] {
                return link_->stop || !link_->to_gauge.isEmpty() || link_->answer_queued;
            };
            if (next)
                link_->to_gauge_cv.wait_until(lock, *next, ready);
            else
                link_->to_gauge_cv.wait(lock, ready);
            if (link_->stop)
                return;
            link_->answer_queued = false;
            bytes.swap(link_->to_gauge);
        }
        if (!bytes.isEmpty())
            handle_bytes(bytes);
        if (serve()) {
            // Leaving for the boot loader: the gauge is unplugged for good.
            {
                std::lock_guard lock(link_->mutex);
                link_->plugged = false;
            }
            link_->to_program_cv.notify_all();
            return;
        }
    }
}
