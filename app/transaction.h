// One request from its start to its outcome, in explicit phases: the
// operator window's and the unattended run's alike, so the same events give
// the same verdict in both. The form feeds it the events (handed over, a
// judged decision, the clock, the connection's end, the operator going on to
// another request, the run giving up its wait) and shows or reports what it
// says.
//
// The outcome is one of four: approved (the approval confirmed), declined,
// in doubt (the terminal may have approved: no final answer within the
// time-out, the connection ended first, an approval not confirmed, a code
// that cannot be read, answers that differ, or the operator going on) and
// not sent. A final answer that comes after the time-out is still judged.
//
// What it may have to undo carries its own reversal: the code of an approval
// not confirmed (or of a second, different approval after the one that
// decided), the payment's own amount and cashback, and the connect limit the
// caller gives it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "connection/transaction_answers.h"
#include "protocol/requests.h"

enum class TransactionPhase {
    Idle,      // nothing asked for yet
    Sent,      // built and on its way to the system
    Waiting,   // wholly handed over, no final answer yet
    Decided,   // a final answer judged
    Reversing, // an approval not confirmed is being reversed
    Done,      // nothing more will change it
};

enum class TransactionOutcome { None, Approved, Declined, InDoubt, NotSent };

// The reversal of an approval that must not stand, as it goes out.
struct TransactionReversal {
    std::string authorization;
    std::string amount;
    std::string cashback;
    double connectSeconds = 0.0;
};

// In a namespace of its own: the report's reader, which the program links
// for its journal, has a class of the same name.
namespace ulk {
class Transaction {
public:
    using Clock = std::chrono::steady_clock;

    // A new request: what it asks for, with the amount and cashback it goes
    // out with, and for a reversal the code of the approval it undoes.
    void Start(RequestKind kind, std::string amount, std::string cashback,
               std::optional<std::string> undoing = std::nullopt);
    // Nothing of it reached the system, or some bytes did (`partly`): then
    // the terminal may act on it and it is in doubt.
    void NotHandedOver(bool partly);
    // Wholly handed over at `at`: the wait for the final answer begins.
    void HandedOver(Clock::time_point at);
    // The answers' decision after a read; Open changes nothing.
    void Judged(TransactionDecision decision, std::optional<std::string> authorization = std::nullopt);
    // The clock: past `timeoutSeconds` without a final answer, it is in
    // doubt, and still waits for a late one.
    void Tick(Clock::time_point now, double timeoutSeconds);
    // The connection ended, or the operator went on to another request,
    // before a final answer: in doubt for good.
    void EndedWithoutAnswer();
    // The wait was given up with the connection still open (its time-out, a
    // stop): in doubt for good.
    void StopWaiting();
    // The connection ended before a final answer (EndedWithoutAnswer).
    bool ConnectionEnded() const { return connectionEnded_; }
    // After the approval that decided, another one with the code `code`: a
    // second charge nobody asked for, never confirmed, to be reversed when
    // the first stands. The first approval's outcome is not changed by it.
    void SecondApproval(std::string code);
    const std::optional<std::string>& SecondApprovalCode() const { return secondApproval_; }
    // A second approval came and was not reversed: a charge may stand that
    // nobody counted.
    bool SecondChargeStands() const { return secondApproval_ && !secondReversed_; }
    // The code a reversal by hand would name: the second approval's, else
    // the one this transaction keeps.
    const std::optional<std::string>& CodeToUndo() const;
    // The reversal this transaction needs, with the connect limit it is to
    // wait: none when nothing is to be undone or it has no code to name it.
    std::optional<TransactionReversal> ReversalNeeded(double connectSeconds) const;
    // The reversal of an unconfirmed approval went out, and how it ended:
    // approved undoes the payment (a failure that is known), or the second
    // approval (the first still stands).
    // The clock runs for the reversal's answer from its hand-over on (Tick):
    // past the time-out it ends unanswered, and the payment stays in doubt.
    // Past the time-out the payment is in doubt, but the reversal's
    // connection may still bring its final answer (ReversalLate): that answer
    // is the reversal's, in time or late, and ends it (ReversalEnded); it is
    // never judged as the payment's own.
    void ReversalStarted();
    void ReversalHandedOver(Clock::time_point at);
    void ReversalEnded(bool reversed);
    // The reversal's time-out passed with its connection still open.
    bool ReversalLate() const { return reversalLate_; }
    // Another connection opens: nothing more can come on the reversal's.
    void ConnectionOpening() { reversalLate_ = false; }
    // The reversal went out and waits for its final answer.
    bool ReversalAwaitsAnswer() const { return phase_ == TransactionPhase::Reversing && reversalOut_; }
    // The reversal went wholly out, whether or not it has ended since.
    bool ReversalWentOut() const { return reversalOut_; }

    TransactionPhase Phase() const { return phase_; }
    TransactionOutcome Outcome() const { return outcome_; }
    RequestKind Kind() const { return kind_; }
    // The request was wholly handed over at some point.
    bool WentOut() const { return wentOut_; }
    // Waiting for a final answer, whether or not the time-out has passed.
    bool AwaitsAnswer() const { return phase_ == TransactionPhase::Waiting; }
    bool Overdue() const { return overdue_; }
    // Its approval (or its second approval) was not confirmed and the
    // terminal approved the reversal.
    bool Reversed() const { return reversed_; }
    int SecondsWaited() const { return secondsWaited_; }
    // What the payment went out with, and the code of its approval when the
    // terminal gave one: what a reversal of it needs.
    const std::string& Amount() const { return amount_; }
    const std::string& Cashback() const { return cashback_; }
    const std::optional<std::string>& Authorization() const { return authorization_; }
    // The decision that put it in doubt, when a final answer did.
    TransactionDecision Decision() const { return decision_; }

private:
    // Decided in doubt on an approval the till was told failed.
    bool FirstUnconfirmed() const;

    TransactionPhase phase_ = TransactionPhase::Idle;
    TransactionOutcome outcome_ = TransactionOutcome::None;
    TransactionDecision decision_ = TransactionDecision::Open;
    RequestKind kind_ = RequestKind::Payment;
    std::string amount_;
    std::string cashback_;
    std::optional<std::string> authorization_;
    Clock::time_point handedOverAt_{};
    bool overdue_ = false;
    bool reversed_ = false;
    bool reversalOut_ = false;
    bool reversalLate_ = false;
    bool connectionEnded_ = false;
    bool reversingSecond_ = false;
    bool secondReversed_ = false;
    bool wentOut_ = false;
    std::optional<std::string> secondApproval_;
    int secondsWaited_ = 0;
};
} // namespace ulk
using Transaction = ulk::Transaction;
