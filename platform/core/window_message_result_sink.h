// The dispatcher on Windows: its top-level window, found by title alone,
// gets WM_PAYMENT_RESULT as a posted window message.
#pragma once

#include "platform/payment_result.h"

class WindowMessageResultSink : public PaymentResultSink {
public:
    ResultDelivery Post(std::uint32_t wParam, std::uint32_t lParam) override;
};
