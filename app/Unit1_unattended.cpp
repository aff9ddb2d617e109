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
#include "log/communication_log.h"
#include "protocol/number_readers.h"
#include "shared/dispatcher_message.h"
#include "system/clock.h"
#include "system/loop_clock.h"
#include "system/payment_result.h"
#include "system/process_id.h"
#include "system/socket_calls.h"
#include "system/terminal_lock.h"

namespace {

// The reversal of an unconfirmed approval waits at most this long for its
// connection: the terminal was there a moment ago, and the whole reversal
// must end within the answer's time-out and a few seconds.
constexpr double kReversalConnectSeconds = 5.0;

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

// A second approval, named by its code as the log writes outside text.
std::string SecondApprovalWords(const std::string& code) {
    return code.empty() ? "second approval without a code" : "second approval " + OutsideText(code);
}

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
    run_ = UnattendedRun(timeoutSeconds);
    // The session's end may come inside any wait below, and the process may
    // be ended as soon as it has been answered: the run finishes there.
    OnSessionEnd([this] { EndUnattendedRunNow(); });

    // One run at a time per terminal: a second one sends nothing, and so
    // does a run that cannot be sure it holds the lock.
    const TerminalLock lock = TakeTerminalLock(TerminalLockName(EditIP.Text(), ScanInt(EditPort.Text())));
    terminalLock_ = lock.handle;
    if (lock.state != TerminalLock::State::Held) {
        run_.BeginFinish();
        OnSessionEnd({});
        TellDispatcher(kPaymentFailed);
        LogUnattendedResult(kExitFailureKnown, TerminalLockRefusal(lock));
        Application()->Terminate();
        return;
    }

    // A run stopped before it sent anything sends nothing, nor one whose
    // time-out it could not wait out.
    if (!ArgumentsRefused && TimeoutUsable(timeoutSeconds) && !StopRequested()) {
        // From here until the outcome is settled (a reversal of an
        // unconfirmed approval included) a logoff is asked to wait.
        HoldSessionEnd(true);
        try {
            SendUnattendedRequest();
        } catch (const std::exception&) {
            // The attempt could not even be started. Nobody is there to read
            // a message box: this is a failure like any other.
        }
    }

    // A request that did not wholly go out gets no answer that counts.
    if (LastTransaction.WentOut() && run_.Phase() == RunPhase::Running) WaitForFinalAnswer(timeoutSeconds);
    FinishUnattendedRun();
}

void TForm1::FinishUnattendedRun() {
    if (!run_.BeginFinish()) return;
    // After the first final answer, what the terminal wrote with it and is
    // waiting to be read still counts: an approval after a decline makes the
    // outcome unknown, and another approval after the one that decided is a
    // second charge.
    const TransactionDecision first = Answers.Decision();
    if (!closing_ && ClientSocket1.Active() &&
        (first == TransactionDecision::Declined || first == TransactionDecision::CodeUnreadable ||
         first == TransactionDecision::Approved))
        ClientSocket1.DeliverWaitingData();
    // Whatever did not come to an answer ends here: the attempt that could
    // not start, and the wait given up.
    if (LastTransaction.Phase() == TransactionPhase::Sent) LastTransaction.NotHandedOver(lastSendTookAny_);
    LastTransaction.StopWaiting();
    // Decided when it was decided: only an approval whose confirmation the
    // system took is success, and nothing after that changes it.
    std::string reason = UnattendedReason(run_.TimeoutSeconds());
    // The dispatcher hears the outcome before anything else is tried.
    TellDispatcher(LastTransaction.Outcome() == TransactionOutcome::Approved ? kPaymentSucceeded : kPaymentFailed);
    if (ClientSocket1.Active()) ClientSocket1.Close();

    // An approval that must not stand is undone where it can be: one the
    // dispatcher was told failed (its confirmation did not go out, or it
    // came after a decline), or a second one after the approval that
    // decided; it has an authorization code to name it, and nobody asked the
    // run to stop (the session's end raises the stop request before it
    // finishes).
    const std::optional<TransactionReversal> reversal =
        ReverseUnconfirmed ? LastTransaction.ReversalNeeded(std::min(ConnectTimeout, kReversalConnectSeconds))
                           : std::nullopt;
    if (reversal) {
        run_.Settled(reason);
        reason += ", " + ReverseUnattended(*reversal);
    }
    // A second approval after one that was not confirmed is not reversed
    // here (that one is): it is named last, and leaves the outcome unknown.
    if (LastTransaction.SecondApprovalCode() && LastTransaction.Decision() != TransactionDecision::Approved)
        reason += ", " + SecondApprovalWords(*LastTransaction.SecondApprovalCode());
    HoldSessionEnd(false);
    OnSessionEnd({});
    LogUnattendedResult(ExitStatusOf(LastTransaction), reason);
    Application()->Terminate();
}

void TForm1::EndUnattendedRunNow() {
    // Nothing is sent after this, whatever wait it runs inside.
    closing_ = true;
    switch (run_.Phase()) {
    case RunPhase::Running: FinishUnattendedRun(); return;
    case RunPhase::Ended: return;
    case RunPhase::Finishing: break;
    }
    // Inside the reversal of an approval that must not stand: it is given
    // up, and what it would undo stays in doubt; unless its answer was read
    // already, in the same turn of the loop, and ended it.
    const bool answered = LastTransaction.ReversalWentOut() && LastTransaction.Phase() == TransactionPhase::Done;
    const bool reversalOut = LastTransaction.ReversalWentOut();
    LastTransaction.ReversalEnded(false);
    if (ClientSocket1.Active()) ClientSocket1.Close();
    std::string reason = run_.Reason() + ", ";
    if (answered && !ReversalAnswerWords().empty())
        reason += ReversalAnswerWords();
    else
        reason += std::string(reversalOut ? "reversal not answered, " : "reversal not sent, ") + kStopped;
    LogUnattendedResult(ExitStatusOf(LastTransaction), reason);
}

void TForm1::TellDispatcher(const PaymentResultParams& posted) {
    run_.Told(posted, PostPaymentResult(posted.wParam, posted.lParam));
}

void TForm1::LogUnattendedResult(int exitStatus, const std::string& reason) {
    if (!run_.End(exitStatus, reason)) return;
    for (const std::string& line : ReceivedLines.Flush()) ZapisDoLogu(line);
    ZapisDoLogu(ResultLine(run_.ToldSuccess(), run_.Posted().wParam, run_.Posted().lParam, run_.ExitStatus(),
                           run_.Delivery().delivered, run_.Delivery().detail, run_.Reason()));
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
    if (!ClientSocket1.Active()) LastTransaction.EndedWithoutAnswer();
}

std::string TForm1::UnattendedReason(double timeoutSeconds) const {
    if (ArgumentsRefused || requestRefused_) return "refused input";
    if (!TimeoutUsable(timeoutSeconds))
        return "refused settings (Timeout " + SecondsText(timeoutSeconds) + " s, not a positive number of seconds)";
    if (!LastTransaction.WentOut()) {
        if (StopRequested()) return kStopped;
        if (closedBeforeSending_ && lastSocketError_ == 0) return "connection closed before sending";
        return "connection failed (" + NotSentCause(ConnectTimeout) + ")";
    }
    switch (Answers.Decision()) {
    case TransactionDecision::Approved:
        // A second, different approval is a charge of its own: named, with
        // its code, so the reversal's end that follows is read as its.
        if (const auto& second = LastTransaction.SecondApprovalCode())
            return "approved, " + SecondApprovalWords(*second);
        return "approved";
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
    if (LastTransaction.ConnectionEnded()) {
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

std::string TForm1::ReversalAnswerWords() const {
    switch (Answers.Decision()) {
    case TransactionDecision::Approved: return "reversed";
    case TransactionDecision::Declined: return "reversal declined " + std::to_string(RespCode);
    case TransactionDecision::CodeUnreadable: return "reversal answered, code not readable";
    case TransactionDecision::ConfirmationUnsent: return "reversal approved, not confirmed";
    case TransactionDecision::AnswersDiffer: return "reversal answers differ";
    case TransactionDecision::Open: break;
    }
    return "";
}

std::string TForm1::ReverseUnattended(const TransactionReversal& reversal) {
    if (StopRequested()) return std::string("reversal not sent, ") + kStopped;
    // The reversal names the approval by its code, with the payment's own
    // amount and cashback, on a connection of its own. On it, that approval
    // again is no answer to the reversal.
    LastTransaction.ReversalStarted();
    bool handedOver = false;
    try {
        handedOver = SendReversalOf(reversal);
    } catch (const std::exception&) {
        handedOver = false;
    }
    if (!handedOver) {
        LastTransaction.ReversalEnded(false);
        if (ClientSocket1.Active()) ClientSocket1.Close();
        if (StopRequested()) return std::string("reversal not sent, ") + kStopped;
        if (requestRefused_) return "reversal not sent (code not sendable)";
        return "reversal not sent (" + NotSentCause(reversal.connectSeconds) + ")";
    }
    LastTransaction.ReversalHandedOver(LoopNow());
    TransactionAnswerRead(); // an answer read inside the send
    WaitInEventLoop(LoopNow(), run_.TimeoutSeconds(), [this] { return Finished || !ClientSocket1.Active(); });
    if (ClientSocket1.Active()) ClientSocket1.Close();

    LastTransaction.ReversalEnded(Answers.Decision() == TransactionDecision::Approved);
    if (const std::string answered = ReversalAnswerWords(); !answered.empty()) return answered;
    if (StopRequested()) return std::string("reversal not answered, ") + kStopped;
    if (Answers.UndoneApprovalCameAgain()) return "reversal not answered (the payment's approval came again)";
    return "reversal not answered";
}
