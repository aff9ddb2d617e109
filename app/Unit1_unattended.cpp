// The unattended payment: pay once, wait for the answer, tell the dispatcher.
#include "app/Unit1.h"

#include <chrono>
#include <exception>

#include "app/event_wait.h"
#include "platform/payment_result.h"
#include "platform/stop_request.h"
#include "protocol/responses.h"

void TForm1::RunUnattendedPayment(double timeoutSeconds) {
    // From here on a stop signal ends the waits, and the run still reports.
    WatchStopSignals();
    Answers.SetFirstAnswerDecides(true);

    bool sent = false;
    // An amount that was not given is no payment: nothing is sent.
    if (!EditCena.Text().empty() && !ArgumentsRefused) {
        try {
            sent = SendPaymentOrRefund(&Button1);
        } catch (const std::exception&) {
            // The attempt could not even be started. Nobody is there to read
            // a message box: this is a failure like any other.
            sent = false;
        }
    }

    // Nothing sent (refused, no connection, stopped) means nothing to wait for.
    WaitEnd end = WaitEnd::TimedOut;
    if (sent) end = WaitInEventLoop(std::chrono::steady_clock::now(), timeoutSeconds, [this] { return Finished; });

    // The one judged answer decides; an error on the way (ConnState 2), no
    // answer in time or a stop makes it a failure.
    const bool success = end == WaitEnd::Done && ConnState == kConnConnected && RespCode < kFirstFailureCode;
    PostPaymentResult(success ? 1 : 0, success ? 0 : 1);
    if (ClientSocket1.Active()) ClientSocket1.Close();
    Application()->Terminate();
}
