// The endings of a program on Windows (see termination_signals.h).
#include "common/termination_signals.h"

#include "common/console.h"
#include "common/guard.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>

namespace {

// The class of the hidden window that takes the end of the session; tests
// find the window by it.
constexpr const wchar_t* ENDING_WINDOW_CLASS = L"ZorvexConnectEnding";
// The system ends a console program 5 s after a close, logoff or shutdown
// event; the handler gives the program's ending most of that.
constexpr DWORD CONSOLE_ENDING_WAIT_MS = 4500;

std::atomic<int> caught_number{0};
// The ending's name for the console line, and whether it came from the
// console (the exit code of exit_status).
std::atomic<const char*> caught_name{nullptr};
std::atomic<bool> caught_from_console{false};

// Set once the program's ending is done (exit_status) or the watch is gone,
// for a console handler that waits before the system ends the process.
HANDLE ending_done = nullptr;

// The object the console handler posts to, while there is one.
std::mutex watcher_mutex;
TerminationSignals* watcher = nullptr;

// Notes the ending; true when it is the first.
bool note(int number, const char* name, bool from_console) {
    int none = 0;
    if (!caught_number.compare_exchange_strong(none, number))
        return false;
    caught_name = name;
    caught_from_console = from_console;
    return true;
}

} // namespace

struct TerminationSignals::Watch : QAbstractNativeEventFilter {
    HWND window = nullptr;
    bool delivered = false;

    // The two messages of the session's end, in any window of the thread;
    // true when the message was one of them, with the window procedure's
    // result in `result`.
    static bool end_of_session(UINT message, WPARAM wparam, LRESULT* result) {
        if (message == WM_QUERYENDSESSION) {
            // Nothing to ask and nothing to save first: the session may end.
            *result = TRUE;
            return true;
        }
        if (message != WM_ENDSESSION)
            return false;
        *result = 0;
        // Windows may end the process as soon as this returns: the program's
        // ending runs now, inside the message.
        if (wparam && note(SIGTERM, "WM_ENDSESSION", false)) {
            TerminationSignals* target = nullptr;
            {
                const std::lock_guard lock(watcher_mutex);
                target = watcher;
            }
            // This thread is the one that would destroy it.
            if (target)
                run_guarded("termination_signal", [target] { target->deliver(); });
        }
        return true;
    }

    // Qt's windows: taken before Qt's own handling, which would ask every
    // window to close (and so the unsaved-changes question) on WM_ENDSESSION.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        LRESULT answer = 0;
        if (!end_of_session(msg->message, msg->wParam, &answer))
            return false;
        *result = static_cast<qintptr>(answer);
        return true;
    }

    // The hidden window: the session's end reaches the program also while
    // it has no window of Qt's (a window-free program, the time before the
    // main window exists).
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
        LRESULT result = 0;
        if (end_of_session(message, wparam, &result))
            return result;
        return DefWindowProcW(window, message, wparam, lparam);
    }

    void make_window() {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = window_procedure;
        window_class.hInstance = instance;
        window_class.lpszClassName = ENDING_WINDOW_CLASS;
        RegisterClassW(&window_class); // fails harmlessly when already registered
        // A top-level window that is never shown: message-only windows get
        // no WM_QUERYENDSESSION.
        window = CreateWindowExW(0, ENDING_WINDOW_CLASS, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                 nullptr, instance, nullptr);
    }

    // Runs on a thread of the system's.
    static BOOL WINAPI on_console_event(DWORD event) {
        int number = SIGTERM;
        const char* name = nullptr;
        bool process_ends = true; // the system ends the process once this returns
        switch (event) {
        case CTRL_C_EVENT:
            number = SIGINT;
            name = "CTRL_C_EVENT";
            process_ends = false;
            break;
        case CTRL_BREAK_EVENT:
            number = SIGBREAK;
            name = "CTRL_BREAK_EVENT";
            process_ends = false;
            break;
        case CTRL_CLOSE_EVENT:
            name = "CTRL_CLOSE_EVENT";
            break;
        case CTRL_LOGOFF_EVENT:
            name = "CTRL_LOGOFF_EVENT";
            break;
        case CTRL_SHUTDOWN_EVENT:
            name = "CTRL_SHUTDOWN_EVENT";
            break;
        default:
            return FALSE;
        }
        if (note(number, name, true)) {
            const std::lock_guard lock(watcher_mutex);
            if (watcher) {
                TerminationSignals* target = watcher;
                QMetaObject::invokeMethod(
                    target,
                    [target] {
                        run_guarded("termination_signal", [target] { target->deliver(); });
                    },
                    Qt::QueuedConnection);
            }
        } else if (!process_ends) {
            // A second Ctrl+C or Ctrl+Break: the default handler ends the
            // process at once.
            return FALSE;
        }
        if (process_ends && ending_done)
            WaitForSingleObject(ending_done, CONSOLE_ENDING_WAIT_MS);
        return TRUE;
    }
};

TerminationSignals::TerminationSignals(std::function<void(int)> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)), watch_(std::make_unique<Watch>()) {
    if (!ending_done)
        ending_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    else
        ResetEvent(ending_done);
    {
        const std::lock_guard lock(watcher_mutex);
        watcher = this;
    }
    QCoreApplication::instance()->installNativeEventFilter(watch_.get());
    watch_->make_window();
    SetConsoleCtrlHandler(Watch::on_console_event, TRUE);
}

TerminationSignals::~TerminationSignals() {
    {
        const std::lock_guard lock(watcher_mutex);
        watcher = nullptr;
    }
    // A console handler that waits has nothing more to wait for.
    if (caught_number != 0 && ending_done)
        SetEvent(ending_done);
    if (caught_number == 0)
        SetConsoleCtrlHandler(Watch::on_console_event, FALSE);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(watch_.get());
    if (watch_->window)
        DestroyWindow(watch_->window);
}

int TerminationSignals::caught() {
    return caught_number;
}

void TerminationSignals::deliver() {
    // Once: the console event and the session's end may both come.
    if (watch_->delivered)
        return;
    watch_->delivered = true;
    const char* name = caught_name;
    console_line(
        QStringLiteral("Evento %1 recebido: encerrando.").arg(QLatin1String(name ? name : "?")));
    on_signal_(caught_number);
}

int exit_status(int status) {
    if (caught_number == 0)
        return status;
    std::fflush(nullptr);
    if (ending_done)
        SetEvent(ending_done);
    if (caught_from_console)
        return static_cast<int>(STATUS_CONTROL_C_EXIT);
    return status;
}
