// The dispatcher on Windows: its top-level window, found by title alone,
// gets WM_PAYMENT_RESULT as a posted window message. No window, no report.
#include "platform/payment_result.h"

#include <windows.h>

std::string DispatcherSocketPath() { return {}; }

bool PostPaymentResult(std::uint32_t wParam, std::uint32_t lParam) {
    HWND window = FindWindowW(nullptr, L"Dispe\u010Dersk\u00FD program");
    if (window == nullptr) return false;
    return PostMessageW(window, WM_PAYMENT_RESULT, wParam, lParam) != 0;
}
