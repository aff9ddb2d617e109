/*
 * Picks the transport to the dispatcher at compile time and sends each result through one sink,
 * built on first use and shared by later calls.
 */
#include "platform/payment_result.h"

#ifdef _WIN32
#include "platform/core/window_message_result_sink.h"
#else
#include "platform/core/unix_datagram_result_sink.h"
#endif

PaymentResultSink& DefaultPaymentResultSink() {
#ifdef _WIN32
    static WindowMessageResultSink sink;
#else
    static UnixDatagramResultSink sink; // finds the path anew on each post
#endif
    return sink;
}

ResultDelivery PostPaymentResult(std::uint32_t wParam, std::uint32_t lParam) {
    return DefaultPaymentResultSink().Post(wParam, lParam);
}
