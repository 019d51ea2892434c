// Ends another program as Windows does, for a test on the Linux side that
// watches it end (tests/wine/test_wine_ending.cpp):
//   end_session_probe session PID   every top-level window of process PID gets
//                                   WM_QUERYENDSESSION, then WM_ENDSESSION, as
//                                   at a logoff
//   end_session_probe console PID   CTRL_BREAK_EVENT to process group PID,
//                                   which shares this program's console
// One line answers: "ok N" (N windows, or 0 for the console), "vetoed N" when
// a window refused to end the session, or "error TEXT".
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

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::printf("error usage: end_session_probe session|console PID\n");
        return 2;
    }
    const DWORD pid = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    int status = 0;
    if (std::strcmp(argv[1], "session") == 0) {
        status = end_session(pid);
    } else if (std::strcmp(argv[1], "console") == 0) {
        if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pid))
            std::printf("ok 0\n");
        else
            std::printf("error %lu\n", static_cast<unsigned long>(GetLastError()));
    } else {
        std::printf("error unknown mode\n");
        status = 2;
    }
    std::fflush(stdout);
    return status;
}
