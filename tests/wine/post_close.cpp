// Stops a running unattended ulkprog.exe the way Windows lets any program:
// finds its hidden window by class and posts it WM_CLOSE. Waits at most the
// given seconds (default 10) for the window to appear; status 0 once posted,
// 1 when no such window came.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/stop_request.h"

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    for (int i = 0; i < seconds * 20; ++i) {
        if (HWND window = FindWindowW(kStopWindowClass, nullptr); window != nullptr) {
            if (!PostMessageW(window, WM_CLOSE, 0, 0)) break;
            std::printf("posted WM_CLOSE\n");
            return 0;
        }
        Sleep(50);
    }
    std::printf("no window of class UlkprogUnattendedRun\n");
    return 1;
}
