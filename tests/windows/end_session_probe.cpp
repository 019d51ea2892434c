// Ends another program as Windows does, for a test on the Linux side that
// watches it end (tests/wine/test_wine_ending.cpp):
//   end_session_probe session PID   every top-level window of process PID gets
//                                   WM_QUERYENDSESSION, then WM_ENDSESSION, as
//                                   at a logoff
//   end_session_probe console COMMAND_LINE
//                                   starts COMMAND_LINE in a process group of
//                                   its own on this program's console
//                                   ("started PID"), and on the line "break"
//                                   from standard input sends it
//                                   CTRL_BREAK_EVENT ("sent"); once it has
//                                   ended: "ended EXIT_CODE"
// "session" answers one line: "ok N" (N windows), "vetoed N" when a window
// refused to end the session, or "error TEXT".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Search {
    DWORD pid = 0;
    std::vector<HWND> windows;
};

BOOL CALLBACK collect(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == search->pid)
        search->windows.push_back(window);
    return TRUE;
}

int end_session(DWORD pid) {
    Search search;
    search.pid = pid;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
    if (search.windows.empty()) {
        std::printf("error no window of process %lu\n", static_cast<unsigned long>(pid));
        return 1;
    }
    // As the system does: every window is asked first, then every window is told.
    int vetoes = 0;
    for (HWND window : search.windows) {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                                5000, &result) &&
            result == FALSE)
            ++vetoes;
    }
    for (HWND window : search.windows) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window, WM_ENDSESSION, vetoes == 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                            5000, &result);
    }
    std::printf("%s %zu\n", vetoes ? "vetoed" : "ok", search.windows.size());
    return 0;
}

int console_break(const char* command_line) {
    // A console to share: Wine starts this program without one when its
    // standard input is no terminal.
    if (!GetConsoleWindow())
        AllocConsole();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::vector<char> line(command_line, command_line + std::strlen(command_line) + 1);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &startup, &process)) {
        std::printf("error %lu\n", static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    std::printf("started %lu\n", static_cast<unsigned long>(process.dwProcessId));
    std::fflush(stdout);
    char word[64];
    while (std::fgets(word, sizeof word, stdin)) {
        if (std::strncmp(word, "break", 5) != 0)
            continue;
        if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId))
            std::printf("sent\n");
        else
            std::printf("error %lu\n", static_cast<unsigned long>(GetLastError()));
        std::fflush(stdout);
        break;
    }
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("ended %lu\n", static_cast<unsigned long>(code));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::printf("error usage: end_session_probe session PID | console COMMAND_LINE\n");
        return 2;
    }
    int status = 0;
    if (std::strcmp(argv[1], "session") == 0) {
        status = end_session(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    } else if (std::strcmp(argv[1], "console") == 0) {
        status = console_break(argv[2]);
    } else {
        std::printf("error unknown mode\n");
        status = 2;
    }
    std::fflush(stdout);
    return status;
}
