#include "tools/report/reversals.h"

namespace {

std::string Place(const Transaction& t) {
    if (t.date.size() != 8) return t.time;
    return t.date.substr(0, 4) + "-" + t.date.substr(4, 2) + "-" + t.date.substr(6, 2) + " " + t.time;
}

// A payment or refund approved with a code that reads back for certain (or
// one whose approval after a decline the run reverses), not yet undone.
bool Reversible(const Transaction& t) {
    return t.request.kindKnown && t.request.kind != RequestKind::Reversal && t.reversedBy.empty() &&
           t.UndoableCode().has_value();
}

// An approved reversal that names its code and amount.
bool UndoesSomething(const Transaction& t) {
    return t.request.kindKnown && t.request.kind == RequestKind::Reversal && t.Result() == Outcome::Approved &&
           t.request.authorization && !t.request.authorization->empty();
}

} // namespace

void ReversalLinker::Add(Transaction&& t) {
    Transaction& reversal = At(size_++);
    reversal = std::move(t);
    if (UndoesSomething(reversal)) {
        // The latest approval of that code and amount, not undone yet.
        for (std::size_t k = size_ - 1; k-- > 0;) {
            Transaction& it = At(k);
            if (!Reversible(it) || *it.UndoableCode() != *reversal.request.authorization ||
                it.request.amount != reversal.request.amount)
                continue;
            it.reversedBy = Place(reversal);
            reversal.reverses = Place(it);
            reversal.reversesKind = it.request.kind;
            break;
        }
    }
    HandOut(false);
}

void ReversalLinker::HandOut(bool all) {
    while (size_ > 0) {
        // Only an approval that a reversal may still undo holds the line up.
        if (!all && Reversible(At(0)) && size_ <= kReversalWindow) return;
        next_(At(0));
        head_ = (head_ + 1) % ring_.size();
        --size_;
    }
}

void ReversalLinker::Finish() { HandOut(true); }
