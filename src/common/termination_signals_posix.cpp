// The termination signals on POSIX systems (see termination_signals.h).
#include "common/termination_signals.h"

#include "common/console.h"
#include "common/guard.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

// The pipe's read end and its notifier.
struct TerminationSignals::Watch {
    int read_fd = -1;
    QSocketNotifier* notifier = nullptr;
};

namespace {

volatile std::sig_atomic_t caught_signal = 0;

constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int SIGNAL_COUNT = sizeof SIGNALS / sizeof SIGNALS[0];

// What the handler reads: the pipe's write end and which of the signals it
// took over. Set before the handler is installed, cleared after it is gone.
int wake_fd = -1;
bool installed[SIGNAL_COUNT] = {};
struct sigaction previous[SIGNAL_COUNT];

const char* signal_name(int number) {
    switch (number) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "?";
    }
}

// Only async-signal-safe calls: sigaction, write.
void on_termination_signal(int number) {
    const int saved_errno = errno;
    // The first signal is the program's to handle; any further one ends the
    // process at once. The three are blocked while this runs, so one that
    // arrives meanwhile meets the default action as soon as this returns.
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (int i = 0; i < SIGNAL_COUNT; ++i)
        if (installed[i])
            sigaction(SIGNALS[i], &default_action, nullptr);
    if (caught_signal == 0)
        caught_signal = number;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd, &byte, 1);
    errno = saved_errno;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)), watch_(std::make_unique<Watch>()) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        console_line(QStringLiteral("Sinais de término não tratados: sem pipe."));
        return;
    }
    watch_->read_fd = fds[0];
    wake_fd = fds[1];
    watch_->notifier = new QSocketNotifier(watch_->read_fd, QSocketNotifier::Read, this);
    connect(watch_->notifier, &QSocketNotifier::activated, this,
            guarded("termination_signal", [this] { deliver(); }));

    struct sigaction action = {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    for (const int number : SIGNALS)
        sigaddset(&action.sa_mask, number);
    // Calls the signal interrupts go on: the event loop, port waits, pauses.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        struct sigaction current = {};
        if (sigaction(SIGNALS[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        installed[i] = sigaction(SIGNALS[i], &action, &previous[i]) == 0;
    }
}

TerminationSignals::~TerminationSignals() {
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        // After a signal the handler already gave the three back to their
        // default action, which stays.
        if (installed[i] && caught_signal == 0)
            sigaction(SIGNALS[i], &previous[i], nullptr);
        installed[i] = false;
    }
    if (watch_->read_fd < 0)
        return;
    delete watch_->notifier;
    ::close(wake_fd);
    ::close(watch_->read_fd);
    wake_fd = -1;
}

int TerminationSignals::caught() {
    return caught_signal;
}

void TerminationSignals::deliver() {
    char bytes[16];
    while (::read(watch_->read_fd, bytes, sizeof bytes) > 0) {
    }
    // Once: any further signal meets its default action.
    watch_->notifier->setEnabled(false);
    console_line(QStringLiteral("Sinal %1 recebido: encerrando.")
                     .arg(QLatin1String(signal_name(caught_signal))));
    on_signal_(caught_signal);
}

int exit_status(int status) {
    const int number = caught_signal;
    if (number == 0)
        return status;
    std::fflush(nullptr);
    std::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(number);
    // Not reached where the default action ends the process.
    return 128 + number;
}
