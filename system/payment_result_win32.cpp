// The dispatcher on Windows: its top-level window, found by title alone,
// gets WM_PAYMENT_RESULT as a posted window message. The title is looked up
// as UTF-16 first, then as the Windows-1250 bytes through the ANSI call, and
// the message is posted through the call of the look-up that found it
// (PostMessageW or PostMessageA).
#include "system/payment_result.h"

#include <windows.h>

#include <string>

#include "shared/dispatcher_message.h"

namespace {

ResultDelivery PostTo(HWND window, bool ansi, std::uint32_t wParam, std::uint32_t lParam) {
    const char* const how = ansi ? " (Windows-1250 title, ANSI look-up)" : " (UTF-16 title)";
    const BOOL posted = ansi ? PostMessageA(window, WM_PAYMENT_RESULT, wParam, lParam)
                             : PostMessageW(window, WM_PAYMENT_RESULT, wParam, lParam);
    if (posted == 0) {
        const DWORD error = GetLastError();
        return {false,
                std::string("window found") + how + ", message not posted (error " + std::to_string(error) + ")"};
    }
    return {true, std::string("window message posted") + how};
}

class WindowMessageResultSink : public PaymentResultSink {
public:
    ResultDelivery Post(std::uint32_t wParam, std::uint32_t lParam) override;
};

} // namespace

PaymentResultSink& DefaultPaymentResultSink() {
    static WindowMessageResultSink sink;
    return sink;
}

ResultDelivery WindowMessageResultSink::Post(std::uint32_t wParam, std::uint32_t lParam) {
    // Windows keeps window titles in UTF-16. A dispatcher that names its
    // window through the wide calls, or an 8-bit one on a system whose ANSI
    // code page is 1250, has the title "Dispečerský program" there.
    if (HWND window = FindWindowW(nullptr, L"Dispe\u010Dersk\u00FD program"); window != nullptr)
        return PostTo(window, false, wParam, lParam);
    // An 8-bit dispatcher that passes the title's Windows-1250 bytes on a
    // system of another ANSI code page has them converted by that code page:
    // under 1252 the window is titled "Dispeèerský program". FindWindowA
    // converts our same bytes the same way, so it finds that window.
    if (HWND window = FindWindowA(nullptr, kDispatcherTitleCp1250); window != nullptr)
        return PostTo(window, true, wParam, lParam);
    return {false, "no window titled \"" + std::string(kDispatcherTitleCp1250) + "\""};
}
