// Programs that a test starts: the environment they get, and a running
// program whose console the test reads as it comes.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The environment of a program that a test starts: this process's, without a
// Wayland display or a runtime folder, with HOME at `home`. The program shows
// its windows on the X display `display`; with none it has no display at all
// (as over SSH), unless `platform` names Qt's platform for it ("offscreen").
QProcessEnvironment program_environment(const QString& home, const QString& display,
                                        const QString& platform = {});

// A program started by a test, its standard output and error collected as one
// console while it runs; killed if it still runs when this goes.
class ChildRun {
public:
    // `command`: the program and its arguments; `folder`: its working folder
    // (empty: the test's).
    ChildRun(QStringList command, const QProcessEnvironment& env, const QString& folder = {});
    ~ChildRun();
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    // Waits until the console holds `text`: the milliseconds since the start,
    // or -1 when the program ended or `timeout_ms` passed first.
    qint64 wait_for(const QString& text, int timeout_ms);
    // Whether the program ended within `timeout_ms`; its console is then whole.
    bool finished(int timeout_ms);
    void send(int signal_number) const;
    qint64 pid() const { return pid_; }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    // The signal that ended the program, or 0 after a normal exit.
    int ended_by() const;
    int exit_code() const { return process_.exitCode(); }
    const QString& console() const { return console_; }

private:
    QProcess process_;
    qint64 pid_ = 0;
    QElapsedTimer clock_;
    QString console_;
};
