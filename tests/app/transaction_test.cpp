// The window's transaction object: each decision of the answers becomes one
// of the outcomes, the time-out turns a wait into doubt without ending it,
// and nothing turns doubt back into certainty except a final answer judged
// while the request still waited.
#include <gtest/gtest.h>

#include "app/transaction.h"

namespace {

using Clock = Transaction::Clock;

Transaction Waiting(Clock::time_point at) {
    Transaction t;
    t.Start(RequestKind::Payment, "15", "");
    t.HandedOver(at);
    return t;
}

} // namespace

TEST(Transaction, EachDecisionHasOneOutcome) {
    const struct {
        TransactionDecision decision;
        TransactionOutcome outcome;
    } rows[] = {
        {TransactionDecision::Approved, TransactionOutcome::Approved},
        {TransactionDecision::Declined, TransactionOutcome::Declined},
        {TransactionDecision::CodeUnreadable, TransactionOutcome::InDoubt},
        {TransactionDecision::ConfirmationUnsent, TransactionOutcome::InDoubt},
        {TransactionDecision::AnswersDiffer, TransactionOutcome::InDoubt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.decision));
        Transaction t = Waiting(Clock::now());
        t.Judged(TransactionDecision::Open);
        EXPECT_TRUE(t.AwaitsAnswer());
        t.Judged(row.decision, "AUTH01");
        EXPECT_EQ(t.Phase(), TransactionPhase::Decided);
        EXPECT_EQ(t.Outcome(), row.outcome);
        // Only what may need undoing keeps its code.
        EXPECT_EQ(t.Authorization().has_value(), row.decision != TransactionDecision::Declined);
    }
}

TEST(Transaction, TheTimeOutMakesDoubtAndALateAnswerStillDecides) {
    const Clock::time_point start = Clock::now();
    Transaction t = Waiting(start);
    t.Tick(start + std::chrono::milliseconds(2900), 3.0);
    EXPECT_EQ(t.SecondsWaited(), 2);
    EXPECT_FALSE(t.Overdue());
    EXPECT_EQ(t.Outcome(), TransactionOutcome::None);
    t.Tick(start + std::chrono::seconds(3), 3.0);
    EXPECT_TRUE(t.Overdue());
    EXPECT_EQ(t.Outcome(), TransactionOutcome::InDoubt);
    EXPECT_TRUE(t.AwaitsAnswer());
    t.Judged(TransactionDecision::Approved, "LATE01");
    EXPECT_EQ(t.Outcome(), TransactionOutcome::Approved);
    EXPECT_FALSE(t.Overdue());
}

TEST(Transaction, DoubtWithoutAnAnswerIsFinal) {
    Transaction ended = Waiting(Clock::now());
    ended.EndedWithoutAnswer();
    ended.Judged(TransactionDecision::Approved);
    EXPECT_EQ(ended.Phase(), TransactionPhase::Done);
    EXPECT_EQ(ended.Outcome(), TransactionOutcome::InDoubt);

    // A decline followed by an approval: the answers differ, and nothing comes back from there.
    Transaction differ = Waiting(Clock::now());
    differ.Judged(TransactionDecision::Declined);
    differ.Judged(TransactionDecision::AnswersDiffer, "LATER1");
    EXPECT_EQ(differ.Outcome(), TransactionOutcome::InDoubt);
    EXPECT_EQ(differ.Authorization(), "LATER1");
    differ.Judged(TransactionDecision::Approved);
    EXPECT_EQ(differ.Outcome(), TransactionOutcome::InDoubt);
}

TEST(Transaction, WhatDidNotGoOutIsNotSentUnlessSomeOfItDid) {
    for (const bool partly : {false, true}) {
        Transaction t;
        t.Start(RequestKind::Refund, "15", "");
        t.NotHandedOver(partly);
        EXPECT_EQ(t.Phase(), TransactionPhase::Done);
        EXPECT_EQ(t.Outcome(), partly ? TransactionOutcome::InDoubt : TransactionOutcome::NotSent);
    }
}

TEST(Transaction, TheReversalOfAnUnconfirmedApprovalSettlesIt) {
    for (const bool reversed : {true, false}) {
        Transaction t = Waiting(Clock::now());
        t.Judged(TransactionDecision::ConfirmationUnsent, "AUTH02");
        t.ReversalStarted();
        EXPECT_EQ(t.Phase(), TransactionPhase::Reversing);
        t.ReversalEnded(reversed);
        EXPECT_EQ(t.Phase(), TransactionPhase::Done);
        EXPECT_EQ(t.Reversed(), reversed);
        EXPECT_EQ(t.Outcome(), reversed ? TransactionOutcome::Declined : TransactionOutcome::InDoubt);
        EXPECT_EQ(t.Amount(), "15");
        EXPECT_EQ(t.Authorization(), "AUTH02");
    }
}
