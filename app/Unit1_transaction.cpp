// The operator window's transaction: one state per request, shown plainly.
// The fields that describe an answer are cleared as a request goes out; the
// status line counts the seconds waited, turns to "in doubt" after the
// time-out (a late final answer is still judged), and names the outcome.
#include "app/Unit1.h"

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
    LastTransaction.Start(kind, fields.amount, fields.cashback);
    transactionTick_.reset();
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
    if (LastTransaction.AwaitsAnswer())
        transactionTick_ = Application()->Loop().CallAfter(kTickMs, [this] { TickWindowTransaction(); });
}

void TForm1::WindowAnswerRead() {
    const TransactionOutcome before = LastTransaction.Outcome();
    const TransactionPhase phase = LastTransaction.Phase();
    LastTransaction.Judged(Answers.Decision(), Answers.UnconfirmedApproval()
                                                   ? Answers.UnconfirmedApproval()->authorization
                                                   : unconfirmedAuthorization_);
    if (LastTransaction.Outcome() == before && LastTransaction.Phase() == phase) return;
    if (LastTransaction.Outcome() == TransactionOutcome::InDoubt && LastTransaction.Authorization())
        EditF.SetText(*LastTransaction.Authorization()); // ready for "Reverse"
    ShowTransaction();
}

void TForm1::TickWindowTransaction() {
    if (!LastTransaction.AwaitsAnswer()) return;
    if (!ClientSocket1.Active()) {
        // The connection ended without a final answer: none can come now.
        LastTransaction.EndedWithoutAnswer();
    } else {
        LastTransaction.Tick(Transaction::Clock::now(), UnattendedTimeout);
    }
    ShowTransaction();
    if (LastTransaction.AwaitsAnswer())
        transactionTick_ = Application()->Loop().CallAfter(kTickMs, [this] { TickWindowTransaction(); });
}

void TForm1::ShowTransaction() {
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
    case TransactionOutcome::InDoubt: EditVysl.SetText(texts::TransactionInDoubt()); return;
    case TransactionOutcome::None:
    case TransactionOutcome::NotSent: return;
    }
}
