/*
 * Turns the bytes of one connection into verdicts for the caller to act on and a decision about
 * the request. The caller reports RequestHandedOver, passes each read to Read, sends a
 * confirmation for an approval it gets back, and reports the result to ConfirmationHandedOver;
 * until then the decision stays Open. Frames for which the sequence gives no verdict are searched
 * only for further approvals, told apart by authorization code.
 */
#include "connection/transaction_answers.h"

void TransactionAnswers::ConnectionOpening() {
    // Only the buffer and the request flag are reset: the decision and stored approvals of the
    // last request can still be asked for until RequestHandedOver.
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
    unconfirmedApproval_.reset();
    secondApproval_.reset();
    undoneCameAgain_ = false;
    differedFromUnreadable_ = false;
}

std::vector<FrameVerdict> TransactionAnswers::Read(std::string_view bytes) {
    std::vector<FrameVerdict> act;
    if (!requestOut_) return act;
    frames_.Append(bytes);
    while (auto frame = frames_.NextFrame()) {
        if (undoing_) {
            const FrameVerdict seen = ClassifyFrame(*frame);
            // Tested before Judge, so that the sequence never sees this frame as the request's
            // final answer. An approval without an authorization code cannot match, as undoing_
            // holds one here.
            if (seen.kind == FrameKind::FinalAnswer && seen.success && seen.authorization == undoing_) {
                undoneCameAgain_ = true;
                continue;
            }
        }
        const std::optional<FrameVerdict> verdict = sequence_.Judge(*frame);
        if (!verdict) {
            FrameVerdict later = ClassifyFrame(*frame);
            if (later.kind != FrameKind::FinalAnswer || !later.success) continue;
            if (!decidingApproval_) {
                // An approval after a decline: the terminal said both. The
                // first one stays unconfirmed, and the outcome is unknown.
                if ((decision_ == TransactionDecision::Declined || decision_ == TransactionDecision::CodeUnreadable) &&
                    !unconfirmedApproval_) {
                    // Must be set before decision_ is overwritten on the next line.
                    differedFromUnreadable_ = decision_ == TransactionDecision::CodeUnreadable;
                    decision_ = TransactionDecision::AnswersDiffer;
                    unconfirmedApproval_ = std::move(later);
                }
                continue;
            }
            // After the approval that decided: only that approval again is acted
            // on. One with another code is a second charge, kept to be undone.
            if (later.authorization != decidingApproval_->authorization) {
                if (!secondApproval_) secondApproval_ = std::move(later);
                continue;
            }
            // The same authorization with another response code is neither a repeat nor a second
            // charge, so it is dropped.
            if (later.responseCode != decidingApproval_->responseCode) continue;
            later.repeated = true;
            act.push_back(std::move(later));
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
    // A repeated approval finds the flag already cleared, so a failed second confirmation cannot
    // turn Approved into ConfirmationUnsent.
    if (!approvalAwaitsConfirmation_) return;
    approvalAwaitsConfirmation_ = false;
    decision_ = whole ? TransactionDecision::Approved : TransactionDecision::ConfirmationUnsent;
}

std::optional<std::string> TransactionAnswers::UnconfirmedCode() const {
    // The decision is tested too, because decidingApproval_ stays set after a successful
    // confirmation.
    if (decision_ == TransactionDecision::ConfirmationUnsent && decidingApproval_)
        return decidingApproval_->authorization;
    if (decision_ == TransactionDecision::AnswersDiffer && unconfirmedApproval_)
        return unconfirmedApproval_->authorization;
    return std::nullopt;
}
