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

#include <bit>
#include <cstddef>
#include <functional>
#include <vector>

#include "tools/report/transactions.h"

class ReversalLinker {
public:
    static constexpr std::size_t kReversalWindow = 16;

    using Sink = std::function<void(const Transaction&)>;
    explicit ReversalLinker(Sink next) : next_(std::move(next)) {}

    // Taken by its owner's hand where it can be: moved into its place once.
    void Add(Transaction&& t);
    void Add(const Transaction& t) { Add(Transaction(t)); }
    // The end of one directory's logs: everything waiting goes on.
    void Finish();

private:
    void HandOut(bool all);
    Transaction& At(std::size_t k) { return ring_[(head_ + k) & (kSlots - 1)]; }

    Sink next_;
    // The transactions waiting, oldest first: at most the window and the one
    // just added, in slots reused from one to the next (a queue of them would
    // allocate for each). Their number is a power of two: a mask finds a slot
    // where a division would cost more than the look.
    static constexpr std::size_t kSlots = std::bit_ceil(kReversalWindow + 2);
    std::vector<Transaction> ring_ = std::vector<Transaction>(kSlots);
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};
