// The operator window's transaction: one state per request, shown plainly.
// The fields that describe an answer are cleared as a request goes out; the
// status line counts the seconds waited, turns to "in doubt" after the
// time-out (a late final answer is still judged), and names the outcome.
#include "app/Unit1.h"

#include "shared/frame_time.h"
#include "system/clock.h"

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

void TForm1::BeginWindowTransaction(RequestKind kind, const RequestFields& fields) {
    LastTransaction.Start(kind, fields.amount, fields.cashback,
                          kind == RequestKind::Reversal ? std::optional<std::string>(fields.authorization)
                                                        : std::nullopt);
    transactionTick_.reset();
    reversalStart_.reset();
    // A reversal's answer is never the approval it undoes again.
    Answers.Undoing(kind == RequestKind::Reversal ? std::optional<std::string>(fields.authorization) : std::nullopt);
    // Nothing of the last answer may be read as this one's.
    EditVysl.SetText("");
    EditErr.SetText("");
    EditF.SetText("");
    RespCode = kNoResponseCode;
    Finished = false;
    unconfirmedAuthorization_.reset();
}

void TForm1::WindowRequestSent(bool whole) {
    if (!whole) {
        // Not sent keeps the text that says why; a request the system took
        // part of may still reach the terminal.
        LastTransaction.NotHandedOver(lastSendTookAny_);
        ShowTransaction();
        return;
    }
    // An answer read inside the send (a very fast terminal) has decided already.
    LastTransaction.HandedOver(Transaction::Clock::now());
    WindowAnswerRead();
    ShowTransaction();
    TickAgain();
}

void TForm1::TickAgain() {
    if (LastTransaction.AwaitsAnswer() || LastTransaction.ReversalAwaitsAnswer())
        transactionTick_ = Application()->Loop().CallAfter(kTickMs, [this] { TickWindowTransaction(); });
}

void TForm1::WindowAnswerRead() {
    if (LastTransaction.Phase() == TransactionPhase::Reversing) {
        const TransactionDecision decision = Answers.Decision();
        if (!LastTransaction.ReversalAwaitsAnswer() || decision == TransactionDecision::Open) return;
        LastTransaction.ReversalEnded(decision == TransactionDecision::Approved);
        ReversalOver();
        return;
    }
    const TransactionOutcome before = LastTransaction.Outcome();
    const TransactionPhase phase = LastTransaction.Phase();
    LastTransaction.Judged(Answers.Decision(), Answers.UnconfirmedApproval()
                                                   ? Answers.UnconfirmedApproval()->authorization
                                                   : unconfirmedAuthorization_);
    if (LastTransaction.Outcome() == before && LastTransaction.Phase() == phase) return;
    const TransactionDecision decision = LastTransaction.Decision();
    const bool unconfirmed =
        decision == TransactionDecision::ConfirmationUnsent || decision == TransactionDecision::AnswersDiffer;
    if (unconfirmed && LastTransaction.Authorization() && !LastTransaction.Authorization()->empty()) {
        KeepReversalFieldsReady();
        // Undone as the unattended run undoes it; never from inside the read.
        if (ReverseUnconfirmed && LastTransaction.Kind() != RequestKind::Reversal)
            reversalStart_ = Application()->Loop().CallAfter(0, [this] { ReverseInWindow(); });
    }
    ShowTransaction();
}

void TForm1::KeepReversalFieldsReady() {
    if (!LastTransaction.Authorization()) return;
    EditF.SetText(*LastTransaction.Authorization());
    EditCena.SetText(LastTransaction.Amount());
    EditBack.SetText(LastTransaction.Cashback());
}

void TForm1::ReverseInWindow() {
    if (closing_ || connectWaiting_ || LastTransaction.Phase() != TransactionPhase::Decided) return;
    LastTransaction.ReversalStarted();
    ShowTransaction();
    // The reversal names the approval by its code, with the payment's own
    // amount and cashback, on a connection of its own.
    RequestFields fields;
    fields.authorization = *LastTransaction.Authorization();
    fields.amount = LastTransaction.Amount();
    fields.cashback = LastTransaction.Cashback();
    const RequestData request = BuildRequestData(RequestKind::Reversal, fields);
    if (request.refusal != RequestRefusal::None) {
        LastTransaction.ReversalEnded(false);
        ReversalOver();
        return;
    }
    Answers.Undoing(fields.authorization);
    ShowBuiltFrame(BuildFrame("", request.lengthField, request.crcField, request.data, ToFrameTime(LocalNow())));
    const OutgoingFrame frame{builtFrame_->bytes, builtFrameShown_};
    if (ClientSocket1.Active()) ClientSocket1.Close();
    EditErr.SetText("");
    RespCode = kNoResponseCode;
    Finished = false;
    const bool whole = SendCommand(frame);
    if (LastTransaction.Phase() != TransactionPhase::Reversing) return; // given up meanwhile
    if (!whole) {
        LastTransaction.ReversalEnded(false);
        ReversalOver();
        return;
    }
    LastTransaction.ReversalHandedOver(Transaction::Clock::now());
    WindowAnswerRead();
    ShowTransaction();
    TickAgain();
}

void TForm1::ReversalOver() {
    // Not reversed: the payment stays in doubt, ready to be reversed by hand.
    if (!LastTransaction.Reversed()) KeepReversalFieldsReady();
    ShowTransaction();
}

void TForm1::TickWindowTransaction() {
    if (LastTransaction.ReversalAwaitsAnswer()) {
        if (!ClientSocket1.Active())
            LastTransaction.ReversalEnded(false);
        else
            LastTransaction.Tick(Transaction::Clock::now(), UnattendedTimeout);
        if (LastTransaction.Phase() != TransactionPhase::Reversing) ReversalOver();
        TickAgain();
        return;
    }
    if (!LastTransaction.AwaitsAnswer()) return;
    if (!ClientSocket1.Active()) {
        // The connection ended without a final answer: none can come now.
        LastTransaction.EndedWithoutAnswer();
    } else {
        LastTransaction.Tick(Transaction::Clock::now(), UnattendedTimeout);
    }
    ShowTransaction();
    TickAgain();
}

void TForm1::ShowTransaction() {
    RefreshJournalWhenSettled();
    switch (LastTransaction.Phase()) {
    case TransactionPhase::Idle:
    case TransactionPhase::Sent: return;
    case TransactionPhase::Reversing: EditVysl.SetText(texts::ReversingUnconfirmed()); return;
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
    case TransactionOutcome::Approved: EditVysl.SetText(texts::TransactionOk()); return;
    case TransactionOutcome::Declined:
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
