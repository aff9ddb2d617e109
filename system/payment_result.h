// Telling the dispatcher program the outcome of an unattended payment. The
// message itself is shared/dispatcher_message.h; a sink is one way of
// getting it to the dispatcher: a window message on Windows, a datagram on
// a Unix socket elsewhere.
#pragma once

#include <cstdint>
#include <string>

// What became of one post: whether the dispatcher's queue took the message,
// and, for the log, how or why not (one line of Windows-1250 text).
struct ResultDelivery {
    bool delivered = false;
    std::string detail;
};

class PaymentResultSink {
public:
    virtual ~PaymentResultSink() = default;
    // Posts WM_PAYMENT_RESULT with these parameters without waiting for the
    // receiver to handle it.
    virtual ResultDelivery Post(std::uint32_t wParam, std::uint32_t lParam) = 0;
};

// This system's transport to the dispatcher program: payment_result_posix.cpp
// (a Unix datagram socket) or payment_result_win32.cpp (a window message).
PaymentResultSink& DefaultPaymentResultSink();

// Posts through the default sink.
inline ResultDelivery PostPaymentResult(std::uint32_t wParam, std::uint32_t lParam) {
    return DefaultPaymentResultSink().Post(wParam, lParam);
}
