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
    decidingApproval_.reset();
}

std::vector<FrameVerdict> TransactionAnswers::Read(std::string_view bytes) {
    std::vector<FrameVerdict> act;
    if (!requestOut_) return act;
    frames_.Append(bytes);
    while (auto frame = frames_.NextFrame()) {
        const std::optional<FrameVerdict> verdict = sequence_.Judge(*frame);
        if (!verdict) {
            // After the answer that decided: only that approval again is acted on.
            if (!decidingApproval_) continue;
            FrameVerdict again = ClassifyFrame(*frame);
            if (again.kind != FrameKind::FinalAnswer || !again.success ||
                again.responseCode != decidingApproval_->responseCode ||
                again.authorization != decidingApproval_->authorization)
                continue;
            again.repeated = true;
            act.push_back(std::move(again));
            continue;
        }
        if (verdict->kind == FrameKind::FinalAnswer) {
            if (verdict->success) {
                approvalAwaitsConfirmation_ = true;
                decidingApproval_ = verdict;
            } else {
                decision_ =
                    verdict->codeUnreadable ? TransactionDecision::CodeUnreadable : TransactionDecision::Declined;
            }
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
