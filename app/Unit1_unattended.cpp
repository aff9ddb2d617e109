// The unattended payment: pay once, wait for the answer, tell the dispatcher.
#include "app/Unit1.h"

#include <chrono>
#include <exception>

#include "app/event_wait.h"
#include "app/exit_status.h"
#include "app/log_lines.h"
#include "app/startup_args.h"
#include "shared/dispatcher_message.h"
#include "system/payment_result.h"
#include "system/process_id.h"
#include "components/stop_request.h"

namespace {
int ExitStatusOf(TransactionDecision decision, bool requestBytesTaken) {
    switch (decision) {
    case TransactionDecision::Approved: return kExitSuccess;
    case TransactionDecision::Declined: return kExitFailureKnown;
    case TransactionDecision::ConfirmationUnsent: return kExitOutcomeUnknown;
    case TransactionDecision::Open: break;
    }
    // No final answer: whether the terminal got anything decides what is known.
    return requestBytesTaken ? kExitOutcomeUnknown : kExitFailureKnown;
}
} // namespace

void TForm1::RunUnattendedPayment(double timeoutSeconds) {
    ZapisDoLogu(RunLine(CurrentProcessId(), ParamStrings()));
    // The session's end may come inside any wait below, and the process may
    // be ended as soon as it has been answered: the run finishes there.
    OnSessionEnd([this] { FinishUnattendedRun(); });

    bool handedOver = false;
    // An amount that was not given is no payment, and a run stopped before it
    // sent anything sends nothing.
    if (!EditCena.Text().empty() && !ArgumentsRefused && !StopRequested()) {
        try {
            handedOver = SendPaymentOrRefund(&Button1);
        } catch (const std::exception&) {
            // The attempt could not even be started. Nobody is there to read
            // a message box: this is a failure like any other.
            handedOver = false;
        }
    }

    // A request that did not wholly go out gets no answer that counts.
    if (handedOver && !unattendedFinished_)
        WaitInEventLoop(std::chrono::steady_clock::now(), timeoutSeconds, [this] { return Finished; });
    FinishUnattendedRun();
}

void TForm1::FinishUnattendedRun() {
    if (unattendedFinished_) return;
    unattendedFinished_ = true;
    OnSessionEnd({});
    // Nothing is sent after this, whatever wait it ran inside.
    closing_ = true;
    // Decided when it was decided: only an approval whose confirmation the
    // system took is success, and nothing after that changes it.
    const TransactionDecision decision = Answers.Decision();
    const bool success = decision == TransactionDecision::Approved;
    UnattendedExitStatus = ExitStatusOf(decision, requestBytesTaken_);
    const PaymentResultParams result = success ? kPaymentSucceeded : kPaymentFailed;
    const ResultDelivery delivery = PostPaymentResult(result.wParam, result.lParam);
    if (ClientSocket1.Active()) ClientSocket1.Close();
    ZapisDoLogu(
        ResultLine(success, result.wParam, result.lParam, UnattendedExitStatus, delivery.delivered, delivery.detail));
    Application()->Terminate();
}
