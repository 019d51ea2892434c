// Start-up probes: reports the moment a window has been painted for the first
// time, on one standard-output line, and ends the process. bench_startup runs
// the probes and reads these lines.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace first_show {

inline long long monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Watches the top-level window for its first paint. The report waits for the
// events already queued behind that paint, so the frame is complete (painted
// and handed to the platform) when the time is taken.
class Probe : public QObject {
public:
    Probe(QObject* window, long long main_entered_ns) : main_entered_ns_(main_entered_ns) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, this, [this] {
                const long long now = monotonic_ns();
                // "shown <monotonic ns> <ns since main() began>"
                std::printf("shown %lld %lld\n", now, now - main_entered_ns_);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    long long main_entered_ns_;
    bool seen_ = false;
};

} // namespace first_show
