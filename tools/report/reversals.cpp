#include "tools/report/reversals.h"

namespace {

// "yyyy-mm-dd <time>", or the time alone when the date is none.
std::string Place(const Transaction& t) {
    if (t.date.size() != 8) return t.time;
    std::string place;
    place.reserve(11 + t.time.size());
    place.append(t.date, 0, 4).append(1, '-').append(t.date, 4, 2).append(1, '-').append(t.date, 6, 2);
    place.append(1, ' ').append(t.time);
    return place;
}

// A payment or refund approved with a code that reads back for certain (or
// one whose approval after a decline the run reverses), not yet undone.
bool Reversible(const Transaction& t) {
    return t.request.kindKnown && t.request.kind != RequestKind::Reversal && t.reversedBy.empty() &&
           t.UndoableCodeIn() != nullptr;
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
            if (!Reversible(it) || *it.UndoableCodeIn() != *reversal.request.authorization ||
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
        head_ = (head_ + 1) & (kSlots - 1);
        --size_;
    }
}

void ReversalLinker::Finish() { HandOut(true); }
