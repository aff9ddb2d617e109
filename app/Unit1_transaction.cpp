// The transaction, for the operator window and the unattended run alike:
// begun as a request goes out, judged after each read. The window shows one
// state per request, plainly: the fields that describe an answer are cleared
// as a request goes out; the status line counts the seconds waited, turns to
// "in doubt" after the time-out (a late final answer is still judged), and
// names the outcome.
#include "app/Unit1.h"

#include "shared/frame_time.h"
#include "system/clock.h"
#include "system/loop_clock.h"

#include "app/exit_status.h"
#include "app/log_lines.h"
#include "app/status_texts.h"
#include "components/operator_question.h"
#include "system/payment_result.h"

namespace {

// The status line is brought up to date this often while an answer is awaited.
constexpr int kTickMs = 1000;

} // namespace

bool TForm1::MayStartWhileWaiting() {
    if (!LastTransaction.AwaitsAnswer() && LastTransaction.Phase() != TransactionPhase::Reversing) return true;
    const bool goOn = AskOperator(texts::AbandonQuestion());
    // The question runs events: the answer may have come meanwhile, or the
    // window started closing.
    if (!goOn || closing_) return false;
    if (!LastTransaction.AwaitsAnswer() && LastTransaction.Phase() != TransactionPhase::Reversing) return true;
    LastTransaction.EndedWithoutAnswer();
    for (const std::string& line : ReceivedLines.Flush()) ZapisDoLogu(line);
    ZapisDoLogu(ResultLine(false, kPaymentFailed.wParam, kPaymentFailed.lParam, kExitOutcomeUnknown, false,
                           "operator window", "abandoned before a final answer: another request started"));
    return true;
}

void TForm1::BeginTransaction(RequestKind kind, const RequestFields& fields) {
    LastTransaction.Start(kind, fields.amount, fields.cashback,
                          kind == RequestKind::Reversal ? std::optional<std::string>(fields.authorization)
                                                        : std::nullopt);
    // A reversal's answer is never the approval it undoes again.
    Answers.Undoing(kind == RequestKind::Reversal ? std::optional<std::string>(fields.authorization) : std::nullopt);
    Finished = false;
    if (StartedWithArguments) return;
    transactionTick_.reset();
    reversalStart_.reset();
    // Nothing of the last answer may be read as this one's.
    EditVysl.SetText("");
    EditErr.SetText("");
    EditF.SetText("");
    RespCode = kNoResponseCode;
}

void TForm1::TransactionRequestSent(bool whole) {
    if (!whole) {
        // Not sent keeps the text that says why; a request the system took
        // part of may still reach the terminal.
        LastTransaction.NotHandedOver(lastSendTookAny_);
        if (!StartedWithArguments) ShowTransaction();
        return;
    }
    // An answer read inside the send (a very fast terminal) has decided already.
    LastTransaction.HandedOver(LoopNow());
    TransactionAnswerRead();
    if (StartedWithArguments) return;
    ShowTransaction();
    TickAgain();
}

void TForm1::TickAgain() {
    if (LastTransaction.AwaitsAnswer() || LastTransaction.ReversalAwaitsAnswer())
        transactionTick_ = Application()->Loop().CallAfter(kTickMs, [this] { TickWindowTransaction(); });
}

void TForm1::TransactionAnswerRead() {
    // A final answer on the reversal's connection is the reversal's, also
    // once its time-out has passed: never the payment's approval.
    if (LastTransaction.Phase() == TransactionPhase::Reversing || LastTransaction.ReversalLate()) {
        const TransactionDecision decision = Answers.Decision();
        if (!LastTransaction.ReversalAwaitsAnswer() && !LastTransaction.ReversalLate()) return;
        if (decision == TransactionDecision::Open) return;
        LastTransaction.ReversalEnded(decision == TransactionDecision::Approved);
        if (!StartedWithArguments) ReversalOver();
        return;
    }
    const TransactionOutcome before = LastTransaction.Outcome();
    const TransactionPhase phase = LastTransaction.Phase();
    const bool secondBefore = LastTransaction.SecondApprovalCode().has_value();
    // A confirmed approval keeps its code too: the window shows it again once
    // a second charge after it is undone.
    LastTransaction.Judged(Answers.Decision(), Answers.Decision() == TransactionDecision::Approved
                                                   ? Answers.DecidingCode()
                                                   : Answers.UnconfirmedCode());
    // Another approval after the one that decided: a second charge.
    if (Answers.SecondApproval()) LastTransaction.SecondApproval(Answers.SecondApproval()->authorization.value_or(""));
    const bool second = LastTransaction.SecondApprovalCode().has_value() && !secondBefore;
    if (StartedWithArguments) return; // the run settles it as it ends
    if (!second && LastTransaction.Outcome() == before && LastTransaction.Phase() == phase) return;
    const TransactionDecision decision = LastTransaction.Decision();
    const bool unconfirmed =
        decision == TransactionDecision::ConfirmationUnsent || decision == TransactionDecision::AnswersDiffer;
    if ((unconfirmed || second) && LastTransaction.CodeToUndo() && !LastTransaction.CodeToUndo()->empty()) {
        const bool reverse = ReverseUnconfirmed && LastTransaction.ReversalNeeded(ConnectTimeout);
        // The fields keep showing the first answer, the one that decided,
        // while a second approval is undone; they name the second only
        // when it is left to the operator.
        if (unconfirmed || !reverse) KeepReversalFieldsReady();
        // Undone as the unattended run undoes it; never from inside the read.
        if (reverse) reversalStart_ = Application()->Loop().CallAfter(0, [this] { ReverseInWindow(); });
    }
    ShowTransaction();
}

void TForm1::KeepReversalFieldsReady() {
    if (!LastTransaction.CodeToUndo()) return;
    EditF.SetText(*LastTransaction.CodeToUndo());
    EditCena.SetText(LastTransaction.Amount());
    EditBack.SetText(LastTransaction.Cashback());
}

void TForm1::ReverseInWindow() {
    if (closing_ || connectWaiting_) return;
    // The reversal names the approval by its code, with the payment's own
    // amount and cashback, on a connection of its own.
    const std::optional<TransactionReversal> reversal = LastTransaction.ReversalNeeded(ConnectTimeout);
    if (!reversal) return;
    LastTransaction.ReversalStarted();
    ShowTransaction();
    // An unconfirmed approval's code and error go with it; a second
    // approval's undoing leaves the first answer's in place.
    if (LastTransaction.Outcome() != TransactionOutcome::Approved) {
        EditErr.SetText("");
        RespCode = kNoResponseCode;
    }
    const bool whole = SendReversalOf(*reversal);
    if (LastTransaction.Phase() != TransactionPhase::Reversing) return; // given up meanwhile
    if (!whole) {
        LastTransaction.ReversalEnded(false);
        ReversalOver();
        return;
    }
    LastTransaction.ReversalHandedOver(LoopNow());
    TransactionAnswerRead();
    ShowTransaction();
    TickAgain();
}

void TForm1::ReversalOver() {
    // Not reversed: the payment stays in doubt, ready to be reversed by hand.
    if (!LastTransaction.Reversed() || LastTransaction.SecondChargeStands()) {
        KeepReversalFieldsReady();
    } else if (LastTransaction.Outcome() == TransactionOutcome::Approved && LastTransaction.Authorization()) {
        // The second charge undone: the payment stands with its own code,
        // not the code the reversal's answer carried.
        EditF.SetText(*LastTransaction.Authorization());
    }
    ShowTransaction();
}

void TForm1::TickWindowTransaction() {
    if (LastTransaction.ReversalAwaitsAnswer()) {
        if (!ClientSocket1.Active())
            LastTransaction.ReversalEnded(false);
        else
            LastTransaction.Tick(LoopNow(), UnattendedTimeout);
        if (LastTransaction.Phase() != TransactionPhase::Reversing)
            ReversalOver();
        else
            ShowTransaction();
        TickAgain();
        return;
    }
    if (!LastTransaction.AwaitsAnswer()) return;
    if (!ClientSocket1.Active()) {
        // The connection ended without a final answer: none can come now.
        LastTransaction.EndedWithoutAnswer();
    } else {
        LastTransaction.Tick(LoopNow(), UnattendedTimeout);
    }
    ShowTransaction();
    TickAgain();
}

void TForm1::ShowTransaction() {
    RefreshJournalWhenSettled();
    switch (LastTransaction.Phase()) {
    case TransactionPhase::Idle:
    case TransactionPhase::Sent: return;
    case TransactionPhase::Reversing:
        // Counted once the reversal is out, as the payment's wait is.
        EditVysl.SetText(LastTransaction.ReversalAwaitsAnswer() && LastTransaction.SecondsWaited() > 0
                             ? texts::ReversingFor(LastTransaction.SecondsWaited())
                             : texts::ReversingUnconfirmed());
        return;
    case TransactionPhase::Waiting:
        if (!LastTransaction.Overdue()) {
            EditVysl.SetText(texts::WaitingForAnswer(LastTransaction.SecondsWaited()));
            return;
        }
        break;
    case TransactionPhase::Decided:
    case TransactionPhase::Done: break;
    }
    switch (LastTransaction.Outcome()) {
    case TransactionOutcome::Approved:
        // A second charge that was not undone leaves what the terminal holds in doubt.
        EditVysl.SetText(LastTransaction.SecondChargeStands() ? texts::TransactionInDoubt() : texts::TransactionOk());
        return;
    case TransactionOutcome::Declined:
        if (LastTransaction.SecondChargeStands())
            EditVysl.SetText(texts::TransactionInDoubt());
        else
            EditVysl.SetText(LastTransaction.Reversed() ? texts::UnconfirmedReversed() : texts::TransactionFailed());
        return;
    case TransactionOutcome::InDoubt:
        // A reversal in doubt can be sent again as it was.
        if (LastTransaction.Kind() == RequestKind::Reversal && EditF.Text().empty()) KeepReversalFieldsReady();
        EditVysl.SetText(texts::TransactionInDoubt());
        return;
    case TransactionOutcome::None:
    case TransactionOutcome::NotSent: return;
    }
}
