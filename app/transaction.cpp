#include "app/transaction.h"

void Transaction::Start(RequestKind kind, std::string amount, std::string cashback,
                        std::optional<std::string> undoing) {
    *this = Transaction();
    authorization_ = std::move(undoing);
    phase_ = TransactionPhase::Sent;
    kind_ = kind;
    amount_ = std::move(amount);
    cashback_ = std::move(cashback);
}

void Transaction::NotHandedOver(bool partly) {
    if (phase_ != TransactionPhase::Sent) return;
    phase_ = TransactionPhase::Done;
    outcome_ = partly ? TransactionOutcome::InDoubt : TransactionOutcome::NotSent;
}

void Transaction::HandedOver(Clock::time_point at) {
    if (phase_ != TransactionPhase::Sent) return;
    phase_ = TransactionPhase::Waiting;
    wentOut_ = true;
    handedOverAt_ = at;
}

void Transaction::Judged(TransactionDecision decision, std::optional<std::string> authorization) {
    if (decision == TransactionDecision::Open || decision == decision_) return;
    // Only a request still waiting is decided, and a decided one only moves
    // to doubt (answers that differ after a decline or an unreadable code),
    // which then names the approval to undo: nothing undoes doubt.
    const bool waiting = phase_ == TransactionPhase::Waiting;
    const bool decided = phase_ == TransactionPhase::Decided && !secondApproval_;
    const bool differs =
        decision == TransactionDecision::AnswersDiffer &&
        (decision_ == TransactionDecision::Declined || decision_ == TransactionDecision::CodeUnreadable);
    if (!waiting && !(decided && (outcome_ != TransactionOutcome::InDoubt || differs))) return;
    decision_ = decision;
    // The code is kept for what may need undoing; a decline has none to undo.
    if (authorization && decision != TransactionDecision::Declined) authorization_ = std::move(authorization);
    phase_ = TransactionPhase::Decided;
    overdue_ = false;
    switch (decision) {
    case TransactionDecision::Approved: outcome_ = TransactionOutcome::Approved; break;
    case TransactionDecision::Declined: outcome_ = TransactionOutcome::Declined; break;
    default: outcome_ = TransactionOutcome::InDoubt; break;
    }
}

void Transaction::Tick(Clock::time_point now, double timeoutSeconds) {
    if (phase_ != TransactionPhase::Waiting && !ReversalAwaitsAnswer()) return;
    const double waited = std::chrono::duration<double>(now - handedOverAt_).count();
    secondsWaited_ = static_cast<int>(waited);
    if (phase_ == TransactionPhase::Reversing) {
        if (!(waited < timeoutSeconds)) {
            ReversalEnded(false);
            reversalLate_ = true;
        }
        return;
    }
    if (!overdue_ && !(waited < timeoutSeconds)) { // NaN counts as passed
        overdue_ = true;
        outcome_ = TransactionOutcome::InDoubt;
    }
}

void Transaction::EndedWithoutAnswer() {
    reversalLate_ = false;
    if (phase_ != TransactionPhase::Waiting && phase_ != TransactionPhase::Reversing) return;
    if (phase_ == TransactionPhase::Waiting) connectionEnded_ = true;
    phase_ = TransactionPhase::Done;
    outcome_ = TransactionOutcome::InDoubt;
}

void Transaction::StopWaiting() {
    if (phase_ != TransactionPhase::Waiting) return;
    phase_ = TransactionPhase::Done;
    outcome_ = TransactionOutcome::InDoubt;
}

bool Transaction::FirstUnconfirmed() const {
    return outcome_ == TransactionOutcome::InDoubt &&
           (decision_ == TransactionDecision::ConfirmationUnsent || decision_ == TransactionDecision::AnswersDiffer);
}

void Transaction::SecondApproval(std::string code) {
    if (phase_ != TransactionPhase::Decided || secondApproval_) return;
    // After an approval: confirmed, or judged and its confirmation not written.
    if (outcome_ != TransactionOutcome::Approved && decision_ != TransactionDecision::ConfirmationUnsent) return;
    // The same code again is the same approval.
    if (authorization_ && code == *authorization_) return;
    secondApproval_ = std::move(code);
}

std::optional<TransactionReversal> Transaction::ReversalNeeded(double connectSeconds) const {
    if (phase_ != TransactionPhase::Decided) return std::nullopt;
    // A reversal asked for is not itself undone.
    if (kind_ == RequestKind::Reversal) return std::nullopt;
    // The approval the till was told failed comes first; a second one after
    // a confirmed approval is undone when the first stands.
    const std::optional<std::string>* code = nullptr;
    if (FirstUnconfirmed())
        code = &authorization_;
    else if (secondApproval_ && outcome_ == TransactionOutcome::Approved)
        code = &secondApproval_;
    if (!code || !*code || (*code)->empty()) return std::nullopt;
    return TransactionReversal{**code, amount_, cashback_, connectSeconds};
}

void Transaction::ReversalStarted() {
    if (phase_ != TransactionPhase::Decided) return;
    const bool second = !FirstUnconfirmed() && secondApproval_ && outcome_ == TransactionOutcome::Approved;
    if (outcome_ != TransactionOutcome::InDoubt && !second) return;
    reversingSecond_ = second;
    phase_ = TransactionPhase::Reversing;
}

void Transaction::ReversalHandedOver(Clock::time_point at) {
    if (phase_ != TransactionPhase::Reversing) return;
    reversalOut_ = true;
    handedOverAt_ = at;
    secondsWaited_ = 0;
}

void Transaction::ReversalEnded(bool reversed) {
    if (phase_ != TransactionPhase::Reversing && !reversalLate_) return;
    reversalLate_ = false;
    phase_ = TransactionPhase::Done;
    reversed_ = reversed;
    // The first approval of a second charge stands whether or not the
    // second is undone (SecondChargeStands says which).
    if (reversingSecond_)
        secondReversed_ = reversed;
    else
        outcome_ = reversed ? TransactionOutcome::Declined : TransactionOutcome::InDoubt;
}

const std::optional<std::string>& Transaction::CodeToUndo() const {
    // The first approval while it is in doubt, else a second that stands.
    const bool firstInDoubt = FirstUnconfirmed() && !reversed_;
    return SecondChargeStands() && kind_ != RequestKind::Reversal && !firstInDoubt ? secondApproval_ : authorization_;
}
