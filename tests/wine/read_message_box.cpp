// Starts a program as Explorer or "start" would, with neither a console to
// attach to nor standard handles, waits for its message box titled
// "ulkprog" (as ulkprog.exe shows --help then), prints whether the box fits
// the screen's work area and its text, closes it with its OK button and
// waits for the program to end.
//
//   ulk_read_message_box SECONDS PROGRAM [ARG...]
// Prints "box W x H in work area W x H: fits|too large", the text in UTF-8,
// then "exit CODE". Status 0 once the box was read and closed and the
// program ended, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The box's text is its static control of the dialogue id 0xFFFF.
std::string TextOf(HWND box) {
    wchar_t text[8192] = {};
    GetDlgItemTextW(box, 0xFFFF, text, static_cast<int>(sizeof text / sizeof text[0]));
    char utf8[4 * 8192] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 1;
    const int seconds = std::atoi(argv[1]);
    std::wstring commandLine;
    for (int i = 2; i < argc; ++i) {
        wchar_t wide[1024] = {};
        MultiByteToWideChar(CP_ACP, 0, argv[i], -1, wide, 1024);
        commandLine += (i > 2 ? L" \"" : L"\"") + std::wstring(wide) + L"\"";
    }
    // The program's AttachConsole(ATTACH_PARENT_PROCESS) finds none.
    FreeConsole();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES; // and every handle none
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::printf("cannot start the program: error %lu\n", GetLastError());
        return 1;
    }
    bool read = false;
    for (int i = 0; i < seconds * 20 && !read; ++i) {
        const HWND box = FindWindowW(L"#32770", L"ulkprog");
        if (box == nullptr) {
            if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
            continue;
        }
        RECT bounds{}, area{};
        GetWindowRect(box, &bounds);
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        const long width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
        const bool fits = width <= area.right - area.left && height <= area.bottom - area.top;
        std::printf("box %ld x %ld in work area %ld x %ld: %s\n", width, height, area.right - area.left,
                    area.bottom - area.top, fits ? "fits" : "too large");
        std::printf("%s\n", TextOf(box).c_str());
        SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        read = true;
    }
    if (!read) std::printf("no message box titled ulkprog\n");
    DWORD code = 259;
    if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 98);
    std::printf("exit %lu\n", code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return read && code == 0 ? 0 : 1;
}
