// Telling the dispatcher program the outcome of an unattended payment. The
// message itself is platform/core/dispatcher_message.h; a sink is one way of
// getting it to the dispatcher: a window message on Windows, a datagram on
// a Unix socket elsewhere.
#pragma once

#include <cstdint>

class PaymentResultSink {
public:
    virtual ~PaymentResultSink() = default;
    // Posts WM_PAYMENT_RESULT with these parameters without waiting for the
    // receiver; false when there is no dispatcher or it cannot be sent at once.
    virtual bool Post(std::uint32_t wParam, std::uint32_t lParam) = 0;
};

// This platform's transport to the dispatcher program.
PaymentResultSink& DefaultPaymentResultSink();

// Posts through the default sink.
bool PostPaymentResult(std::uint32_t wParam, std::uint32_t lParam);
