// For a test that hands a named pipe to code that must not wait on it:
// should the code open the pipe and wait for a writer, one comes by after a
// while and lets it go, so that the test fails instead of hanging.
//
//   PipeRescuer rescuer(path);   // before the code under test runs
//   ...                          // the code under test
//   QVERIFY(!rescuer.stop());    // true when the code had to be let go
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

class PipeRescuer {
public:
    explicit PipeRescuer(const QString& path,
                         std::chrono::milliseconds after = std::chrono::seconds(3))
        : name_(QFile::encodeName(path)), thread_([this, after] { watch(after); }) {}
    ~PipeRescuer() { stop(); }
    PipeRescuer(const PipeRescuer&) = delete;
    PipeRescuer& operator=(const PipeRescuer&) = delete;

    // Ends the watch; whether a writer had to let the code go.
    bool stop() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        return released_;
    }

private:
    void watch(std::chrono::milliseconds after) {
        const auto until = std::chrono::steady_clock::now() + after;
        while (!done_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done_)
            return;
        const int fd = ::open(name_.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            released_ = true;
            ::close(fd);
        }
    }

    QByteArray name_;
    std::atomic<bool> done_{false};
    std::atomic<bool> released_{false};
    std::thread thread_;
};
