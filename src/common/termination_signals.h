// The signals that end a desktop program from outside (the session logging
// out or shutting down, kill, the terminal closed under it, Ctrl+C) as an
// event of the event loop, so that the program can end in order: close the
// port it holds (which removes the port's lock file) instead of dying where
// it is.
//
// The signal handler only notes the signal and writes a byte to a pipe; a
// socket notifier on the pipe's other end calls the program's ending from
// whichever event loop runs next: the main one, a modal dialog's, or the
// processEvents() of a blocking transfer's progress report. Nothing of Qt
// runs inside the handler.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class TerminationSignals : public QObject {
public:
    // Catches SIGTERM, SIGINT and SIGHUP, each unless it was ignored when the
    // program started (nohup, a background job of a shell). `on_signal` gets
    // the number of the first one that arrives, once, from the event loop;
    // from that signal on each of them ends the process at once, by its
    // default action. One object at a time, after the application object.
    // Without POSIX signals nothing is caught.
    explicit TerminationSignals(std::function<void(int)> on_signal, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // The first signal caught so far, or 0.
    static int caught();

private:
    void deliver();

    std::function<void(int)> on_signal_;
    int read_fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

// What main() returns: `status`, unless a termination signal was caught. The
// process then ends by that signal's default action instead, as it would have
// ended without the handler, once its work is done: its parent (a shell, the
// session) sees the death by that signal (a shell reports 128 + its number)
// and a script stops on Ctrl+C as it would for any other program.
int exit_status(int status);
