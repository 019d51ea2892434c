/*
 * Starts a program for a test and gathers its output in one growing string. The constructor starts
 * the process and keeps its pid; the waiting calls both drain new output into the same console, so
 * text read by one stays visible to the other. The destructor kills a program that still runs and
 * waits for it to go.
 */
#include "support/child_process.h"

#include <QDeadlineTimer>

#include <csignal>

#include <sys/types.h>

QProcessEnvironment program_environment(const QString& home, const QString& display,
                                        const QString& platform) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("HOME"), home);
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    else
        env.remove(QStringLiteral("DISPLAY"));
    // A display wins over `platform`: with both given, even an inherited QT_QPA_PLATFORM is
    // removed.
    if (!display.isEmpty() || platform.isEmpty())
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    return env;
}

ChildRun::ChildRun(QStringList command, const QProcessEnvironment& env, const QString& folder) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process_.setWorkingDirectory(folder);
    clock_.start();
    const QString program = command.takeFirst();
    process_.start(program, command);
    process_.waitForStarted();
    pid_ = process_.processId();
}

ChildRun::~ChildRun() {
    if (running()) {
        process_.kill();
        process_.waitForFinished();
    }
}

qint64 ChildRun::wait_for(const QString& text, int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        console_ += QString::fromUtf8(process_.readAll());
        if (console_.contains(text))
            return clock_.elapsed();
        // Tested only after a read, so text that has already arrived counts even with a timeout of
        // 0.
        if (deadline.hasExpired() || !running())
            return -1;
        process_.waitForReadyRead(50);
    }
}

bool ChildRun::finished(int timeout_ms) {
    const bool done = !running() || process_.waitForFinished(timeout_ms);
    console_ += QString::fromUtf8(process_.readAll());
    return done;
}

void ChildRun::send(int signal_number) const {
    // Without this test a failed start would leave pid 0, and kill() would signal the test's own
    // process group.
    if (pid_ > 0)
        ::kill(static_cast<pid_t>(pid_), signal_number);
}

int ChildRun::ended_by() const {
    // On Unix, Qt keeps the signal's number in exitCode() after a crash exit.
    return process_.exitStatus() == QProcess::CrashExit ? process_.exitCode() : 0;
}
