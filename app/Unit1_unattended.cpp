// The unattended run: one request (a payment, a refund or a reversal), wait
// for the answer, tell the dispatcher, and reverse an approval that could
// not be confirmed.
#include "app/Unit1.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>

#include "app/event_wait.h"
#include "app/exit_status.h"
#include "app/log_lines.h"
#include "app/startup_args.h"
#include "components/stop_request.h"
#include "protocol/number_readers.h"
#include "shared/dispatcher_message.h"
#include "system/payment_result.h"
#include "system/process_id.h"
#include "log/communication_log.h"
#include "system/clock.h"
#include "system/socket_calls.h"
#include "system/terminal_lock.h"

namespace {

// The reversal of an unconfirmed approval waits at most this long for its
// connection: the terminal was there a moment ago, and the whole reversal
// must end within the answer's time-out and a few seconds.
constexpr double kReversalConnectSeconds = 5.0;

int ExitStatusOf(TransactionDecision decision, bool requestBytesTaken) {
    switch (decision) {
    case TransactionDecision::Approved: return kExitSuccess;
    case TransactionDecision::Declined: return kExitFailureKnown;
    case TransactionDecision::CodeUnreadable:
    case TransactionDecision::ConfirmationUnsent: return kExitOutcomeUnknown;
    case TransactionDecision::Open: break;
    }
    // No final answer: whether the terminal got anything decides what is known.
    return requestBytesTaken ? kExitOutcomeUnknown : kExitFailureKnown;
}

// "20", "2.5": the time-out as the reason states it, whatever the locale.
std::string SecondsText(double seconds) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::general, 6);
    return end.ec == std::errc() ? std::string(text, end.ptr) : std::string("?");
}

// The system's text comes from outside: in the log's notation, as every such text.
std::string SystemError(int code) {
    return std::to_string(code) + " " + OutsideText(OneLineText(SystemErrorText(code)));
}

const char* const kStopped = "stopped (signal or window message)";

// Why a run that did not get the terminal's lock sent nothing.
std::string TerminalLockRefusal(const TerminalLock& lock) {
    if (lock.state == TerminalLock::State::HeldByOther)
        return "another run holds the terminal (pid " +
               (lock.holderPid ? std::to_string(lock.holderPid) : std::string("unknown")) + ")";
    return "terminal lock not available: " + OutsideText(lock.path) + " " + lock.error +
           (lock.systemError ? " (" + SystemError(lock.systemError) + ")" : std::string());
}

} // namespace

void TForm1::RunUnattendedPayment(double timeoutSeconds) {
    // The run's own line first, and first in every other place the log
    // goes to as well.
    const std::string runLine = RunLine(CurrentProcessId(), LogMoment(LocalNow()), ParamStrings());
    SetCommunicationLogRun(runLine);
    ZapisDoLogu(runLine);
    unattendedTimeout_ = timeoutSeconds;
    // The session's end may come inside any wait below, and the process may
    // be ended as soon as it has been answered: the run finishes there.
    OnSessionEnd([this] { EndUnattendedRunNow(); });

    // One run at a time per terminal: a second one sends nothing, and so
    // does a run that cannot be sure it holds the lock.
    const TerminalLock lock = TakeTerminalLock(TerminalLockName(EditIP.Text(), ScanInt(EditPort.Text())));
    terminalLock_ = lock.handle;
    if (lock.state != TerminalLock::State::Held) {
        unattendedFinished_ = true;
        OnSessionEnd({});
        UnattendedExitStatus = kExitFailureKnown;
        unattendedPosted_ = kPaymentFailed;
        unattendedDelivery_ = PostPaymentResult(kPaymentFailed.wParam, kPaymentFailed.lParam);
        LogUnattendedResult(TerminalLockRefusal(lock));
        Application()->Terminate();
        return;
    }

    // A run stopped before it sent anything sends nothing.
    if (!ArgumentsRefused && !StopRequested()) {
        try {
            unattendedHandedOver_ = SendUnattendedRequest();
        } catch (const std::exception&) {
            // The attempt could not even be started. Nobody is there to read
            // a message box: this is a failure like any other.
            unattendedHandedOver_ = false;
        }
    }

    // A request that did not wholly go out gets no answer that counts.
    if (unattendedHandedOver_ && !unattendedFinished_) WaitForFinalAnswer(timeoutSeconds);
    FinishUnattendedRun();
}

void TForm1::FinishUnattendedRun() {
    if (unattendedFinished_) return;
    unattendedFinished_ = true;
    // Decided when it was decided: only an approval whose confirmation the
    // system took is success, and nothing after that changes it.
    const TransactionDecision decision = Answers.Decision();
    const bool success = decision == TransactionDecision::Approved;
    UnattendedExitStatus = ExitStatusOf(decision, requestBytesTaken_);
    unattendedReason_ = UnattendedReason(unattendedHandedOver_, unattendedTimeout_);
    unattendedPosted_ = success ? kPaymentSucceeded : kPaymentFailed;
    // The dispatcher hears the outcome before anything else is tried.
    unattendedDelivery_ = PostPaymentResult(unattendedPosted_.wParam, unattendedPosted_.lParam);
    if (ClientSocket1.Active()) ClientSocket1.Close();

    // An approval the dispatcher was told failed is undone where it can be:
    // it has an authorization code to name it, and nobody asked the run to
    // stop (the session's end raises the stop request before it finishes).
    const bool reversible = decision == TransactionDecision::ConfirmationUnsent && ReverseUnconfirmed &&
                            UnattendedKind != RequestKind::Reversal && unconfirmedAuthorization_ &&
                            !unconfirmedAuthorization_->empty();
    if (reversible) {
        bool reversed = false;
        const std::string settled = ReverseUnconfirmedApproval(unattendedTimeout_, reversed);
        // Undone, the payment is a failure that is known.
        if (reversed && !resultLogged_) UnattendedExitStatus = kExitFailureKnown;
        unattendedReason_ += ", " + settled;
    }
    OnSessionEnd({});
    LogUnattendedResult(unattendedReason_);
    Application()->Terminate();
}

void TForm1::EndUnattendedRunNow() {
    // Nothing is sent after this, whatever wait it runs inside.
    closing_ = true;
    if (!unattendedFinished_) {
        FinishUnattendedRun();
        return;
    }
    // Inside the reversal of an unconfirmed approval: it is given up, and the
    // payment stays in doubt.
    if (ClientSocket1.Active()) ClientSocket1.Close();
    LogUnattendedResult(unattendedReason_ + ", reversal not answered, " + kStopped);
}

void TForm1::LogUnattendedResult(const std::string& reason) {
    if (resultLogged_) return;
    resultLogged_ = true;
    if (const auto leftOut = ReceivedLines.Flush()) ZapisDoLogu(*leftOut);
    ZapisDoLogu(ResultLine(unattendedPosted_.wParam == kPaymentSucceeded.wParam, unattendedPosted_.wParam,
                           unattendedPosted_.lParam, UnattendedExitStatus, unattendedDelivery_.delivered,
                           unattendedDelivery_.detail, reason));
}

bool TForm1::SendUnattendedRequest() {
    // An amount that was not given is no request, nor a reversal without its code.
    if (EditCena.Text().empty() || (UnattendedKind == RequestKind::Reversal && EditF.Text().empty())) {
        requestRefused_ = true;
        return false;
    }
    switch (UnattendedKind) {
    case RequestKind::Payment: return SendPaymentOrRefund(&Button1);
    case RequestKind::Refund: return SendPaymentOrRefund(&ButtonRefund);
    case RequestKind::Reversal: return SendReversal(&Button2);
    }
    return false;
}

void TForm1::WaitForFinalAnswer(double timeoutSeconds) {
    // A connection that has ended (closed or reset) brings no answer any
    // more: the wait ends with it instead of running out its time.
    WaitInEventLoop(std::chrono::steady_clock::now(), timeoutSeconds,
                    [this] { return Finished || !ClientSocket1.Active(); });
    endedBeforeAnswer_ = !ClientSocket1.Active() && Answers.Decision() == TransactionDecision::Open;
}

std::string TForm1::UnattendedReason(bool handedOver, double timeoutSeconds) const {
    if (ArgumentsRefused || requestRefused_) return "refused input";
    if (!handedOver) {
        if (StopRequested()) return kStopped;
        if (lastSocketError_ != 0) return "connection failed (" + SystemError(lastSocketError_) + ")";
        return "connection failed (no connection in " + SecondsText(ConnectTimeout) + " s)";
    }
    switch (Answers.Decision()) {
    case TransactionDecision::Approved: return "approved";
    case TransactionDecision::Declined: return "declined " + std::to_string(RespCode);
    case TransactionDecision::CodeUnreadable: return "code not readable";
    case TransactionDecision::ConfirmationUnsent: return "confirmation not written";
    case TransactionDecision::Open: break;
    }
    if (StopRequested()) return kStopped;
    if (endedBeforeAnswer_) {
        if (lastSocketError_ != 0) return "connection failed (" + SystemError(lastSocketError_) + ")";
        return "connection closed before a final answer";
    }
    return "no final answer in " + SecondsText(timeoutSeconds) + " s";
}

std::string TForm1::ReverseUnconfirmedApproval(double timeoutSeconds, bool& reversed) {
    reversed = false;
    if (StopRequested()) return std::string("reversal not sent, ") + kStopped;
    // The reversal names the approval by its code, with the payment's own
    // amount and cashback, on a connection of its own.
    EditF.SetText(*unconfirmedAuthorization_);
    Finished = false;
    endedBeforeAnswer_ = false;
    const double connectTimeout = ConnectTimeout;
    ConnectTimeout = std::min(ConnectTimeout, kReversalConnectSeconds);
    bool handedOver = false;
    try {
        handedOver = SendReversal(&Button2);
    } catch (const std::exception&) {
        handedOver = false;
    }
    ConnectTimeout = connectTimeout;
    if (handedOver) WaitForFinalAnswer(timeoutSeconds);
    if (ClientSocket1.Active()) ClientSocket1.Close();

    switch (handedOver ? Answers.Decision() : TransactionDecision::Open) {
    case TransactionDecision::Approved: reversed = true; return "reversed";
    case TransactionDecision::Declined: return "reversal declined " + std::to_string(RespCode);
    case TransactionDecision::CodeUnreadable: return "reversal not answered (code not readable)";
    case TransactionDecision::ConfirmationUnsent: return "reversal not answered (confirmation not written)";
    case TransactionDecision::Open: break;
    }
    if (StopRequested()) return std::string("reversal not answered, ") + kStopped;
    return "reversal not answered";
}
