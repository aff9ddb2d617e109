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
#include "system/loop_clock.h"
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
    case TransactionDecision::ConfirmationUnsent:
    case TransactionDecision::AnswersDiffer: return kExitOutcomeUnknown;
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

// A request sent with no time left for its answer (none, or less than none)
// would leave whatever the terminal decides unknown.
bool TimeoutUsable(double seconds) { return seconds > 0.0; }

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

    // A reversal undoes the approval it names: that approval again is no
    // answer to it.
    if (UnattendedKind == RequestKind::Reversal && !EditF.Text().empty()) Answers.Undoing(EditF.Text());

    // A run stopped before it sent anything sends nothing, nor one whose
    // time-out it could not wait out.
    if (!ArgumentsRefused && TimeoutUsable(timeoutSeconds) && !StopRequested()) {
        // From here until the outcome is settled (a reversal of an
        // unconfirmed approval included) a logoff is asked to wait.
        HoldSessionEnd(true);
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
    // After a decline, what the terminal wrote with it and is waiting to be
    // read still counts: an approval there makes the outcome unknown.
    const TransactionDecision first = Answers.Decision();
    if (!closing_ && ClientSocket1.Active() &&
        (first == TransactionDecision::Declined || first == TransactionDecision::CodeUnreadable))
        ClientSocket1.DeliverWaitingData();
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
    // Its confirmation did not go out, or it came after a decline and was
    // never confirmed.
    if (decision == TransactionDecision::AnswersDiffer && Answers.UnconfirmedApproval())
        unconfirmedAuthorization_ = Answers.UnconfirmedApproval()->authorization;
    const bool unconfirmed =
        decision == TransactionDecision::ConfirmationUnsent || decision == TransactionDecision::AnswersDiffer;
    const bool reversible = unconfirmed && ReverseUnconfirmed && UnattendedKind != RequestKind::Reversal &&
                            unconfirmedAuthorization_ && !unconfirmedAuthorization_->empty();
    if (reversible) {
        bool reversed = false;
        const std::string settled = ReverseUnconfirmedApproval(unattendedTimeout_, reversed);
        // Undone, the payment is a failure that is known.
        if (reversed && !resultLogged_) UnattendedExitStatus = kExitFailureKnown;
        unattendedReason_ += ", " + settled;
    }
    HoldSessionEnd(false);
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
    const bool reversalOut = Answers.RequestOut();
    if (ClientSocket1.Active()) ClientSocket1.Close();
    LogUnattendedResult(unattendedReason_ + (reversalOut ? ", reversal not answered, " : ", reversal not sent, ") +
                        kStopped);
}

void TForm1::LogUnattendedResult(const std::string& reason) {
    if (resultLogged_) return;
    resultLogged_ = true;
    for (const std::string& line : ReceivedLines.Flush()) ZapisDoLogu(line);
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
    WaitInEventLoop(LoopNow(), timeoutSeconds, [this] { return Finished || !ClientSocket1.Active(); });
    endedBeforeAnswer_ = !ClientSocket1.Active() && Answers.Decision() == TransactionDecision::Open;
}

std::string TForm1::UnattendedReason(bool handedOver, double timeoutSeconds) const {
    if (ArgumentsRefused || requestRefused_) return "refused input";
    if (!TimeoutUsable(timeoutSeconds))
        return "refused settings (Timeout " + SecondsText(timeoutSeconds) + " s, not a positive number of seconds)";
    if (!handedOver) {
        if (StopRequested()) return kStopped;
        if (closedBeforeSending_ && lastSocketError_ == 0) return "connection closed before sending";
        return "connection failed (" + NotSentCause(ConnectTimeout) + ")";
    }
    switch (Answers.Decision()) {
    case TransactionDecision::Approved: return "approved";
    case TransactionDecision::Declined: return "declined " + std::to_string(RespCode);
    case TransactionDecision::CodeUnreadable: return "code not readable";
    case TransactionDecision::ConfirmationUnsent: return "confirmation not written";
    case TransactionDecision::AnswersDiffer:
        return std::string("final answers differ (") +
               (Answers.DifferedFromUnreadableCode() ? std::string("code not readable")
                                                     : "declined " + std::to_string(RespCode)) +
               ", then approved)";
    case TransactionDecision::Open: break;
    }
    if (StopRequested()) return kStopped;
    // The approval being reversed, sent again, is no answer; it is named all
    // the same, however the wait ended.
    const std::string cameAgain =
        Answers.UndoneApprovalCameAgain() ? " (the approval being reversed came again)" : std::string();
    if (endedBeforeAnswer_) {
        if (lastSocketError_ != 0) return "connection failed (" + SystemError(lastSocketError_) + ")" + cameAgain;
        return "connection closed before a final answer" + cameAgain;
    }
    return "no final answer in " + SecondsText(timeoutSeconds) + " s" + cameAgain;
}

std::string TForm1::NotSentCause(double connectSeconds) const {
    if (lastSocketError_ != 0) return SystemError(lastSocketError_);
    if (closedBeforeSending_) return "connection closed before sending";
    return "no connection in " + SecondsText(connectSeconds) + " s";
}

std::string TForm1::ReverseUnconfirmedApproval(double timeoutSeconds, bool& reversed) {
    reversed = false;
    if (StopRequested()) return std::string("reversal not sent, ") + kStopped;
    // The reversal names the approval by its code, with the payment's own
    // amount and cashback, on a connection of its own. On it, that approval
    // again is no answer to the reversal.
    EditF.SetText(*unconfirmedAuthorization_);
    Answers.Undoing(*unconfirmedAuthorization_);
    Answers.ConnectionOpening();
    Finished = false;
    endedBeforeAnswer_ = false;
    const double connectTimeout = ConnectTimeout;
    const double reversalConnect = std::min(ConnectTimeout, kReversalConnectSeconds);
    ConnectTimeout = reversalConnect;
    bool handedOver = false;
    try {
        handedOver = SendReversal(&Button2);
    } catch (const std::exception&) {
        handedOver = false;
    }
    ConnectTimeout = connectTimeout;
    if (!handedOver) {
        if (ClientSocket1.Active()) ClientSocket1.Close();
        if (StopRequested()) return std::string("reversal not sent, ") + kStopped;
        if (requestRefused_) return "reversal not sent (code not sendable)";
        return "reversal not sent (" + NotSentCause(reversalConnect) + ")";
    }
    WaitForFinalAnswer(timeoutSeconds);
    if (ClientSocket1.Active()) ClientSocket1.Close();

    switch (Answers.Decision()) {
    case TransactionDecision::Approved: reversed = true; return "reversed";
    case TransactionDecision::Declined: return "reversal declined " + std::to_string(RespCode);
    case TransactionDecision::CodeUnreadable: return "reversal answered, code not readable";
    case TransactionDecision::ConfirmationUnsent: return "reversal approved, not confirmed";
    case TransactionDecision::AnswersDiffer: return "reversal answers differ";
    case TransactionDecision::Open: break;
    }
    if (StopRequested()) return std::string("reversal not answered, ") + kStopped;
    if (Answers.UndoneApprovalCameAgain()) return "reversal not answered (the payment's approval came again)";
    return "reversal not answered";
}
