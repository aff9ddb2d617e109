#include "system/payment_result.h"

// The default sink is this system's leaf: payment_result_posix.cpp (a Unix
// datagram socket) or payment_result_win32.cpp (a window message).
ResultDelivery PostPaymentResult(std::uint32_t wParam, std::uint32_t lParam) {
    return DefaultPaymentResultSink().Post(wParam, lParam);
}
