// The dispatcher on Windows: its top-level window, found by title alone,
// gets WM_PAYMENT_RESULT as a posted window message. The title is looked up
// as UTF-16 first, then as the Windows-1250 bytes through the ANSI call, and
// the message is posted through the call of the look-up that found it
// (PostMessageW or PostMessageA).
#pragma once

#include "platform/payment_result.h"

class WindowMessageResultSink : public PaymentResultSink {
public:
    ResultDelivery Post(std::uint32_t wParam, std::uint32_t lParam) override;
};
