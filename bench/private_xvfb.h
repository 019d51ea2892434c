// A private X server for a benchmark's runs on a real X display: Xvfb on a
// display number of its own choosing (-displayfd), no window manager, gone
// with the object.
#pragma once

#include <QStandardPaths>
#include <QString>

#include <string>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class PrivateXvfb {
public:
    PrivateXvfb() = default;
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;
    ~PrivateXvfb() { stop(); }

    // False when Xvfb is missing or didn't come up.
    bool start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string path = xvfb.toStdString();
        const std::string fd_text = std::to_string(fds[1]);
        const char* argv[] = {path.c_str(), "-displayfd", fd_text.c_str(), "-nolisten", "tcp",
                              "-screen",    "0",          "1280x1024x24",  nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int spawned =
            posix_spawn(&pid_, path.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            pid_ = -1;
            return false;
        }
        // Xvfb writes its display number once it takes clients.
        std::string number;
        char c;
        pollfd fd{fds[0], POLLIN, 0};
        while (poll(&fd, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            stop();
            return false;
        }
        display_ = ":" + number;
        return true;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};
