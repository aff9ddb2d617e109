// Stands where the dispatcher program would, for the tests under Wine: a
// hidden top-level window titled "Dispečerský program" (Wine's FindWindowW
// would find a message-only one too; Windows' would not). Prints "ready"
// once the window exists, then the first message 0x8198 as
// "message 33176 wParam W lParam L", and exits; "timeout" and exit code 2
// when none comes within the seconds given (default 30).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr UINT kPaymentResult = 0x8198;
constexpr UINT_PTR kGiveUpTimer = 1;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPaymentResult) {
        std::printf("message %u wParam %llu lParam %lld\n", message, static_cast<unsigned long long>(wParam),
                    static_cast<long long>(lParam));
        std::fflush(stdout);
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_TIMER && wParam == kGiveUpTimer) {
        std::printf("timeout\n");
        std::fflush(stdout);
        PostQuitMessage(2);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"UlkDispatcherStandIn";
    if (RegisterClassW(&wc) == 0) return 1;
    // Top-level, never shown.
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Dispe\u010Dersk\u00FD program", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                  100, nullptr, nullptr, wc.hInstance, nullptr);
    if (window == nullptr) return 1;
    SetTimer(window, kGiveUpTimer, static_cast<UINT>(seconds > 0 ? seconds : 30) * 1000, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(window);
    return static_cast<int>(msg.wParam);
}
