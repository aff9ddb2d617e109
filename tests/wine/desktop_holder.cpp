// Keeps a Wine prefix's desktop up while its tests start one after another.
// Wine closes a desktop shortly after the last process on it has gone, and
// a window made by a process that starts while it closes is refused
// (CreateWindowExW fails without an error of its own). This holds one
// hidden window until a stop file appears in the working directory, or for
// at most half an hour, and says it is holding by making a ready file.
//
//   ulk_desktop_holder READY_FILE STOP_FILE
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ulk_desktop_holder READY_FILE STOP_FILE\n");
        return 2;
    }
    HWND window = CreateWindowExW(0, L"STATIC", L"ulk desktop holder", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return 1;
    HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(ready);
    constexpr int kPollMs = 200;
    for (int waited = 0; waited < 30 * 60 * 1000; waited += kPollMs) {
        if (GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES) break;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(kPollMs);
    }
    DestroyWindow(window);
    return 0;
}
