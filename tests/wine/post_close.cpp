// Stops a running unattended ulkprog.exe the way Windows does: finds its
// hidden window by class and posts it WM_CLOSE, or, with "--end-session",
// sends it WM_QUERYENDSESSION and WM_ENDSESSION as a logoff does and ends
// the process (exit code 99) the moment WM_ENDSESSION has returned, as
// Windows may. With "--cancel-end-session", a logoff that is cancelled:
// WM_QUERYENDSESSION, then WM_ENDSESSION(FALSE), and the process left to
// run. Before a logoff it prints the window's shutdown-block reason, as
// ShutdownBlockReasonQuery gives it. Waits at most the given seconds
// (default 10) for the window to appear; status 0 once delivered, 1 when no
// such window came.
//
//   ulk_post_close [--end-session | --cancel-end-session] [SECONDS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "components/stop_request.h"

namespace {

// "block reason: TEXT" (TEXT in UTF-8), "block reason: none (error N)", or
// "block reason: not supported" where user32 has no ShutdownBlockReasonQuery
// (Wine 8 exports only Create and Destroy, as stubs that keep nothing).
void PrintBlockReason(HWND window) {
    using Query = BOOL(WINAPI*)(HWND, LPWSTR, DWORD*);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "ShutdownBlockReasonQuery")));
    if (query == nullptr) {
        std::printf("block reason: not supported\n");
        return;
    }
    wchar_t reason[512] = {};
    DWORD size = sizeof reason / sizeof reason[0];
    if (!query(window, reason, &size)) {
        std::printf("block reason: none (error %lu)\n", GetLastError());
        return;
    }
    char utf8[2048] = {};
    WideCharToMultiByte(CP_UTF8, 0, reason, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("block reason: %s\n", utf8);
}

} // namespace

int main(int argc, char** argv) {
    int next = 1;
    const bool endSession = argc > next && std::strcmp(argv[next], "--end-session") == 0;
    const bool cancelEndSession = argc > next && std::strcmp(argv[next], "--cancel-end-session") == 0;
    if (endSession || cancelEndSession) ++next;
    const int seconds = argc > next ? std::atoi(argv[next]) : 10;
    for (int i = 0; i < seconds * 20; ++i) {
        HWND window = FindWindowW(kStopWindowClass, nullptr);
        if (window == nullptr) {
            Sleep(50);
            continue;
        }
        if (endSession || cancelEndSession) PrintBlockReason(window);
        if (cancelEndSession) {
            DWORD_PTR answer = 0;
            if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer))
                break;
            std::printf("WM_QUERYENDSESSION answered %s\n", answer ? "yes" : "no");
            if (!SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer))
                break;
            std::printf("sent WM_ENDSESSION(FALSE)\n");
            return 0;
        }
        if (endSession) {
            // Opened first, so nothing stands between the answer and the end.
            DWORD processId = 0;
            GetWindowThreadProcessId(window, &processId);
            const HANDLE process =
                OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
            if (process == nullptr) break;
            DWORD_PTR answer = 0;
            if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer))
                break;
            std::printf("WM_QUERYENDSESSION answered %s\n", answer ? "yes" : "no");
            SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
            // 99 when it was still running, else the code it ended with itself.
            TerminateProcess(process, 99);
            DWORD code = 0;
            const bool gone = WaitForSingleObject(process, 5000) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
            std::printf("sent WM_ENDSESSION, process ended with %lu\n", code);
            CloseHandle(process);
            return gone ? 0 : 1;
        }
        if (!PostMessageW(window, WM_CLOSE, 0, 0)) break;
        std::printf("posted WM_CLOSE\n");
        return 0;
    }
    std::printf("no window of class UlkprogUnattendedRun\n");
    return 1;
}
