// Linking an approval to the approved reversal that undid it: the unattended
// run's own reversal of an approval it could not confirm, a later
// "ulkprog --reverse", or the window's Reverse. Both rows then say so: the
// approval as "reversed", the reversal naming what it reversed.
//
// Transactions pass through in their order. An approval with an
// authorization code waits for the reversal of that code for at most
// kReversalWindow later transactions, and those behind it wait with it, so
// the order stays and memory stays bounded.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>

#include "tools/report/transactions.h"

class ReversalLinker {
public:
    static constexpr std::size_t kReversalWindow = 16;

    using Sink = std::function<void(const Transaction&)>;
    explicit ReversalLinker(Sink next) : next_(std::move(next)) {}

    void Add(Transaction t);
    // The end of one directory's logs: everything waiting goes on.
    void Finish();

private:
    void HandOut(bool all);

    Sink next_;
    std::deque<Transaction> waiting_;
};
