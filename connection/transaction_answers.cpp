#include "connection/transaction_answers.h"

void TransactionAnswers::ConnectionOpening() {
    frames_.Clear();
    requestOut_ = false;
}

void TransactionAnswers::RequestHandedOver() {
    // Bytes that came before belong to no answer of this request, not even
    // the start of a frame.
    frames_.Clear();
    sequence_.NewTransaction();
    requestOut_ = true;
    approvalAwaitsConfirmation_ = false;
    decision_ = TransactionDecision::Open;
}

std::vector<FrameVerdict> TransactionAnswers::Read(std::string_view bytes) {
    std::vector<FrameVerdict> act;
    if (!requestOut_) return act;
    frames_.Append(bytes);
    while (auto frame = frames_.NextFrame()) {
        const std::optional<FrameVerdict> verdict = sequence_.Judge(*frame);
        if (!verdict) continue; // after the answer that decided
        if (verdict->kind == FrameKind::FinalAnswer) {
            if (verdict->success)
                approvalAwaitsConfirmation_ = true;
            else
                decision_ = TransactionDecision::Declined;
        }
        act.push_back(*verdict);
    }
    return act;
}

void TransactionAnswers::ConfirmationHandedOver(bool whole) {
    if (!approvalAwaitsConfirmation_) return;
    approvalAwaitsConfirmation_ = false;
    decision_ = whole ? TransactionDecision::Approved : TransactionDecision::ConfirmationUnsent;
}
