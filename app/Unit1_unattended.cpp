// The unattended payment: pay once, wait for the answer, tell the dispatcher.
#include "app/Unit1.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "platform/payment_result.h"
#include "protocol/responses.h"

void TForm1::RunUnattendedPayment(double timeoutSeconds) {
    using Clock = std::chrono::steady_clock;
    bool sent = true;
    try {
        Button1Click(&Button1);
    } catch (const std::exception&) {
        // The attempt could not even be started. Nobody is there to read a
        // message box: this is a failure like any other.
        sent = false;
    }

    if (sent) {
        const Clock::time_point start = Clock::now();
        const double capped = std::clamp(timeoutSeconds, -1.0, 1.0e7);
        const Clock::time_point wake = start + std::chrono::milliseconds(static_cast<long long>(std::max(capped, 0.0) * 1000.0) + 1);
        // At least one pass of events; Finished is tested before the clock,
        // so an answer handled in the last pass still counts.
        for (bool first = true;; first = false) {
            if (first)
                Application()->ProcessMessages();
            else
                Application()->ProcessMessagesWaiting(wake);
            if (Finished) break;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (static_cast<double>(ms) / 1000.0 > timeoutSeconds) break;
        }
    }

    const bool success = sent && ConnState == kConnConnected && RespCode < kFirstFailureCode;
    PostPaymentResult(success ? 1 : 0, success ? 0 : 1);
    if (ClientSocket1.Active()) ClientSocket1.Close();
    Application()->Terminate();
}
