// The listener on Windows: a hidden top-level window titled "Dispečerský
// program", the window ulkprog finds with FindWindowW and posts the outcome
// to. It is a top-level window, not a message-only one, because Windows'
// FindWindowW does not find message-only windows.
#include "tools/dispatcher/listener.h"

// Winsock before windows.h, which would otherwise bring in the older winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "shared/dispatcher_message.h"
#include "system/stop_signals.h"
#include "system/wide_text.h"
#include "tools/dispatcher/message_text.h"

namespace {

constexpr wchar_t kWindowClass[] = L"UlkprogDispatcherListener";
// Held while we listen, so two of these starting at once cannot both pass
// the look-up for an existing window.
constexpr wchar_t kListenerMutex[] = L"Local\\UlkprogDispatcherListener";
// Posted to our own window by Winsock once the stop handle is readable, that
// is after Ctrl+C, Ctrl+Break or the console closing. In WM_USER's range, so
// nothing posted in WM_APP's range stops the listener.
constexpr UINT kStopMessage = WM_USER + 1;
// Programs' own messages, 0x8198 among them, are posted in WM_APP's range;
// the rest are the system's and are none of the listener's business.
constexpr UINT kLastAppMessage = 0xBFFF;

HWND g_window = nullptr;
bool g_once = false;
bool g_done = false;
int g_received = 0;

void PrintFlushed(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kStopMessage || message == WM_CLOSE) { // WM_CLOSE: taskkill without /F
        g_done = true;
        return 0;
    }
    if (message >= WM_APP && message <= kLastAppMessage) {
        ++g_received;
        PrintFlushed(DescribeWindowMessage(message, wParam, static_cast<std::uint64_t>(lParam)));
        if (g_once) g_done = true;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A window ulkprog would post to instead of ours, by either of its look-ups:
// the UTF-16 title, or the Windows-1250 bytes through the ANSI code page (an
// 8-bit dispatcher on a system whose code page is not 1250).
bool DispatcherWindowExists(const std::wstring& title) {
    return FindWindowW(nullptr, title.c_str()) != nullptr || FindWindowA(nullptr, kDispatcherTitleCp1250) != nullptr;
}

void RefuseSecondListener() {
    std::fprintf(stderr,
                 "ulkprog-dispatcher: a window titled \"%s\" already exists: another dispatcher "
                 "is running; close it first\n",
                 kDispatcherTitleUtf8);
}

// Messages until one ends the listener, or the time-out passes; the exit status.
int Pump(const DispatcherOptions& o) {
    using Clock = std::chrono::steady_clock;
    const auto idle =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.timeoutSeconds.value_or(0)));
    auto deadline = Clock::now() + idle;
    while (!g_done) {
        DWORD wait = INFINITE;
        if (o.timeoutSeconds) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                std::fprintf(stderr, "ulkprog-dispatcher: no message for %g s\n", *o.timeoutSeconds);
                return g_received == 0 ? 1 : 0;
            }
            wait = static_cast<DWORD>(left);
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        const int before = g_received;
        MSG msg;
        while (!g_done && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return 0;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (g_received != before) deadline = Clock::now() + idle;
    }
    return 0;
}

} // namespace

int RunListener(const DispatcherOptions& options) {
    if (!options.path.empty()) {
        std::fputs("ulkprog-dispatcher: --path names a Unix socket; on Windows the listener is a window\n"
                   "Try 'ulkprog-dispatcher --help'.\n",
                   stderr);
        return 2;
    }
    const std::wstring title = WideFromUtf8(kDispatcherTitleUtf8);
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, kListenerMutex);
    if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS || DispatcherWindowExists(title)) {
        RefuseSecondListener();
        if (mutex != nullptr) CloseHandle(mutex);
        return 1;
    }

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ListenerProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    // Never shown: no WS_VISIBLE, no ShowWindow. No parent: top-level.
    if (RegisterClassExW(&windowClass) == 0 ||
        (g_window = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                    instance, nullptr)) == nullptr) {
        std::fprintf(stderr, "ulkprog-dispatcher: cannot create the window (error %lu)\n", GetLastError());
        CloseHandle(mutex);
        return 1;
    }
    g_once = options.once;
    // The message loop waits on messages alone: a request to stop comes as one.
    const NativeSocket stop = InstallStopSignals({});
    if (stop != kNoSocket) WSAAsyncSelect(static_cast<SOCKET>(stop), g_window, kStopMessage, FD_READ);
    PrintFlushed(std::string("listening on window \"") + kDispatcherTitleUtf8 + "\"");

    const int status = Pump(options);
    DestroyWindow(g_window);
    CloseHandle(mutex);
    return status;
}

std::string DispatcherUsage() {
    return R"(Usage: ulkprog-dispatcher [OPTION]...
Receives the outcome that ulkprog reports after an unattended payment and
prints one line per message on standard output:
  WM_PAYMENT_RESULT success (1, 0)
  WM_PAYMENT_RESULT failure (0, 1)
Any other message of WM_APP's range (0x8000-0xBFFF) is printed as
"unknown message ...".

The listener is a hidden top-level window titled "Dispečerský program", the
window ulkprog finds with FindWindowW and posts the message 0x8198
(WM_PAYMENT_RESULT) to with PostMessageW, the outcome in wParam and lParam.
It refuses to start beside a window that ulkprog would find instead: one of
that title (FindWindowW), or one whose title is the Windows-1250 bytes of it
read in the system's ANSI code page (FindWindowA, an 8-bit dispatcher).

  --once         exit with status 0 after the first message
  --timeout S    stop when no message has come for S seconds (decimals
                 allowed); the exit status is then 1 if no message came at all
  -h, --help     show this help and exit
      --version  show the version and exit

The first line printed is "listening on window "Dispečerský program"".
Exit status: 0 after a message with --once, or when stopped by Ctrl+C,
Ctrl+Break or WM_CLOSE; 1 when nothing came within the time-out, when a window
of that title already exists or the window cannot be created; 2 for a bad
command line.
)";
}
