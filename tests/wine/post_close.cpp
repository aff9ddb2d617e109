// Stops a running unattended ulkprog.exe the way Windows does: finds its
// hidden window by class and posts it WM_CLOSE, or, with "--end-session",
// sends it WM_QUERYENDSESSION and WM_ENDSESSION as a logoff does. Waits at
// most the given seconds (default 10) for the window to appear; status 0
// once delivered, 1 when no such window came.
//
//   ulk_post_close [--end-session] [SECONDS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "components/stop_request.h"

int main(int argc, char** argv) {
    int next = 1;
    const bool endSession = argc > next && std::strcmp(argv[next], "--end-session") == 0;
    if (endSession) ++next;
    const int seconds = argc > next ? std::atoi(argv[next]) : 10;
    for (int i = 0; i < seconds * 20; ++i) {
        HWND window = FindWindowW(kStopWindowClass, nullptr);
        if (window == nullptr) {
            Sleep(50);
            continue;
        }
        if (endSession) {
            DWORD_PTR answer = 0;
            if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer))
                break;
            std::printf("WM_QUERYENDSESSION answered %s\n", answer ? "yes" : "no");
            SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
            std::printf("sent WM_ENDSESSION\n");
            return 0;
        }
        if (!PostMessageW(window, WM_CLOSE, 0, 0)) break;
        std::printf("posted WM_CLOSE\n");
        return 0;
    }
    std::printf("no window of class UlkprogUnattendedRun\n");
    return 1;
}
