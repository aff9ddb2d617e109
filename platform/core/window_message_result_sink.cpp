/*
 * Looks up the dispatcher's window afresh on each post, queues the two parameters to it and
 * returns the outcome with a detail text.
 */
#include "platform/core/window_message_result_sink.h"

#include <windows.h>

#include <string>

#include "platform/core/dispatcher_message.h"

ResultDelivery WindowMessageResultSink::Post(std::uint32_t wParam, std::uint32_t lParam) {
    HWND window = FindWindowW(nullptr, L"Dispe\u010Dersk\u00FD program");
    if (window == nullptr) return {false, "no window titled \"" + std::string(kDispatcherTitleCp1250) + "\""};
    if (PostMessageW(window, WM_PAYMENT_RESULT, wParam, lParam) == 0) {
        // Read at once, before another call can overwrite the thread's last error.
        const DWORD error = GetLastError();
        return {false, "window found, message not posted (error " + std::to_string(error) + ")"};
    }
    // Success means queued, not yet handled by the dispatcher.
    return {true, "window message posted"};
}
