#include "tools/report/transactions.h"

#include <vector>

#include "protocol/notation.h"
#include "protocol/responses.h"

namespace {

// An approval whose confirmation has not been seen after this many later
// requests is settled as not confirmed: an interleaved instance confirms
// right after its answer, well before that.
constexpr int kRequestsToWaitForConfirmation = 2;

} // namespace

bool InDoubt(Outcome outcome) {
    return outcome == Outcome::NoFinalAnswer || outcome == Outcome::ApprovedNotConfirmed ||
           outcome == Outcome::Ambiguous;
}

Outcome Transaction::Result() const {
    if (ambiguous) return Outcome::Ambiguous;
    if (!responseCode) return Outcome::NoFinalAnswer;
    if (*responseCode >= kFirstFailureCode) return Outcome::Declined;
    return confirmed ? Outcome::Approved : Outcome::ApprovedNotConfirmed;
}

void Reconciler::Sent(std::string_view text, const LinePlace& place) {
    const std::string frame = Dekonvert(text);
    // A request is recognised by its type field first: a request's data can
    // end in bytes that look like an acknowledgement's check field.
    if (const auto request = ReadSentRequest(frame)) {
        Request(*request, place);
    } else if (ClassifyFrame(frame).kind == FrameKind::Acknowledgement) {
        Confirmation();
    }
    // Anything else sent by hand takes part in no transaction.
}

void Reconciler::Request(const SentRequest& request, const LinePlace& place) {
    buffer_.Clear();
    for (std::size_t k = 0; k < pending_.size(); ++k) {
        Pending& p = pending_[k];
        if (k + 1 < pending_.size()) p.open = false; // outstanding since before the previous request
        ++p.laterRequests;
    }
    Pending next;
    next.tx.date = place.date;
    next.tx.time = place.time;
    next.tx.request = request;
    pending_.push_back(std::move(next));
    HandOutSettled(false);
}

void Reconciler::Confirmation() {
    std::vector<Pending*> candidates;
    for (Pending& p : pending_) {
        const Transaction& t = p.tx;
        if (!t.ambiguous && !t.confirmed && t.responseCode && *t.responseCode < kFirstFailureCode)
            candidates.push_back(&p);
    }
    if (candidates.empty()) return;
    // The newest request is the one just answered; otherwise only a single
    // candidate can be told apart.
    if (candidates.back() == &pending_.back() || candidates.size() == 1) {
        candidates.back()->tx.confirmed = true;
    } else {
        for (Pending* p : candidates) p->tx.ambiguous = true;
    }
    HandOutSettled(false);
}

void Reconciler::Received(std::string_view bytes) {
    buffer_.Append(bytes);
    while (auto frame = buffer_.NextFrame()) Frame(*frame);
    HandOutSettled(false);
}

void Reconciler::Frame(const std::string& frame) {
    const FrameVerdict verdict = ClassifyFrame(frame);
    std::vector<Pending*> open;
    for (Pending& p : pending_) {
        if (p.open) open.push_back(&p);
    }
    switch (verdict.kind) {
    case FrameKind::Short:
    case FrameKind::Ignored:
    case FrameKind::Status: return; // no response code: no verdict
    case FrameKind::Acknowledgement:
        if (!open.empty()) {
            open.back()->tx.terminalId = verdict.terminalId;
        } else if (!pending_.empty() && pending_.back().tx.terminalId.empty()) {
            pending_.back().tx.terminalId = verdict.terminalId; // came after the final answer
        }
        return;
    case FrameKind::FinalAnswer: break;
    }
    if (open.empty()) return; // only the first final answer counts
    if (open.size() > 1) {
        for (Pending* p : open) {
            p->tx.ambiguous = true;
            p->open = false;
        }
        return;
    }
    Transaction& t = open.front()->tx;
    t.responseCode = verdict.responseCode;
    if (verdict.success) t.authorization = verdict.authorization;
    open.front()->open = false;
}

void Reconciler::HandOutSettled(bool all) {
    while (!pending_.empty()) {
        Pending& p = pending_.front();
        if (!all) {
            if (p.open) return;
            if (p.tx.Result() == Outcome::ApprovedNotConfirmed && p.laterRequests < kRequestsToWaitForConfirmation)
                return;
        }
        settled_(p.tx);
        pending_.pop_front();
    }
}

void Reconciler::Finish() {
    HandOutSettled(true);
    buffer_.Clear();
}
