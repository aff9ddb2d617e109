#include "platform/core/window_message_result_sink.h"

#include <windows.h>

#include "platform/core/dispatcher_message.h"

bool WindowMessageResultSink::Post(std::uint32_t wParam, std::uint32_t lParam) {
    HWND window = FindWindowW(nullptr, L"Dispe\u010Dersk\u00FD program");
    if (window == nullptr) return false;
    return PostMessageW(window, WM_PAYMENT_RESULT, wParam, lParam) != 0;
}
