// The ways a desktop program is ended from outside, as an event of the event
// loop, so that the program can end in order: close the port it holds (which
// removes the port's lock file) instead of dying where it is, and ask nothing.
//
// POSIX (termination_signals_posix.cpp): SIGTERM, SIGINT and SIGHUP (the
// session logging out or shutting down, kill, the terminal closed under it,
// Ctrl+C). The signal handler only notes the signal and writes a byte to a
// pipe; a socket notifier on the pipe's other end calls the program's ending
// from whichever event loop runs next: the main one, a modal dialog's, or the
// processEvents() of a blocking transfer's progress report. Nothing of Qt runs
// inside the handler.
//
// Windows (termination_signals_win.cpp): the end of the session (logoff,
// shutdown: WM_QUERYENDSESSION is agreed to at once and WM_ENDSESSION ends the
// program before it returns, in Qt's windows and in a hidden window of its
// own, so Qt's own handling never closes the windows one by one) and the
// console's control events (Ctrl+C, Ctrl+Break, the console window closed,
// logoff and shutdown of a console program). The console handler runs on a
// thread of the system's: it only notes the event and posts the ending to the
// event loop; for the events after which the system ends the process (close,
// logoff, shutdown) it then waits, up to 4.5 s of the system's 5, until the
// program's ending is done.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class TerminationSignals : public QObject {
public:
    // Catches the endings above; on POSIX SIGTERM, SIGINT and SIGHUP each
    // unless it was ignored when the program started (nohup, a background
    // job of a shell). `on_signal` gets the number of the first one that
    // arrives, once, from the event loop (on Windows SIGINT for Ctrl+C,
    // SIGBREAK for Ctrl+Break, SIGTERM for the others); from then on each of
    // them ends the process at once, by its default action. One object at a
    // time, after the application object.
    explicit TerminationSignals(std::function<void(int)> on_signal, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // The first signal caught so far, or 0.
    static int caught();

private:
    // What the platform watches with (a pipe, a console handler and a window).
    struct Watch;

    void deliver();

    std::function<void(int)> on_signal_;
    std::unique_ptr<Watch> watch_;
};

// What main() returns: `status`, unless an ending was caught. On POSIX the
// process then ends by that signal's default action instead, as it would have
// ended without the handler, once its work is done: its parent (a shell, the
// session) sees the death by that signal (a shell reports 128 + its number)
// and a script stops on Ctrl+C as it would for any other program. On Windows a
// console event gives STATUS_CONTROL_C_EXIT, the exit code of a console
// program that the event ended by default; the end of the session gives
// `status`.
int exit_status(int status);
