// The transaction object of the window and the unattended run: each decision of the answers becomes one
// of the outcomes, the time-out turns a wait into doubt without ending it,
// and nothing turns doubt back into certainty except a final answer judged
// while the request still waited.
#include <gtest/gtest.h>

#include "app/exit_status.h"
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

// The window and the unattended run share the object, so one sequence of
// events gives one verdict: what the window shows and the run's exit status.
TEST(Transaction, TheSameEventsGiveTheSameVerdictInBothFaces) {
    enum class Step {
        HandOver,
        NotSent,
        PartlySent,
        Approve,
        Decline,
        Unreadable,
        Unconfirmed,
        Differ,
        Second,
        Ended,
        GiveUp,
        Reverse,
        ReverseFails,
        ReversalTimesOut, // out, and no final answer within its time-out
        LateReversed,     // then its connection brings the approval of the reversal
        LateDeclined,     // or its decline
        OtherConnection,  // another connection opens first
        LateApproval,     // an approval judged as the payment's after that
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        TransactionOutcome shown;
        int exitStatus;
        const char* undone; // the code the reversal names; none when nothing is to be undone
    } rows[] = {
        {"refused before it went out", {}, TransactionOutcome::None, 1, nullptr},
        {"not sent", {Step::NotSent}, TransactionOutcome::NotSent, 1, nullptr},
        {"partly sent", {Step::PartlySent}, TransactionOutcome::InDoubt, 2, nullptr},
        {"approved", {Step::HandOver, Step::Approve}, TransactionOutcome::Approved, 0, nullptr},
        {"declined", {Step::HandOver, Step::Decline}, TransactionOutcome::Declined, 1, nullptr},
        {"code not readable", {Step::HandOver, Step::Unreadable}, TransactionOutcome::InDoubt, 2, nullptr},
        {"connection ended", {Step::HandOver, Step::Ended}, TransactionOutcome::InDoubt, 2, nullptr},
        {"wait given up", {Step::HandOver, Step::GiveUp}, TransactionOutcome::InDoubt, 2, nullptr},
        {"unconfirmed, left", {Step::HandOver, Step::Unconfirmed}, TransactionOutcome::InDoubt, 2, "AAA111"},
        {"unconfirmed, reversed",
         {Step::HandOver, Step::Unconfirmed, Step::Reverse},
         TransactionOutcome::Declined,
         1,
         "AAA111"},
        {"unconfirmed, reversal failed",
         {Step::HandOver, Step::Unconfirmed, Step::ReverseFails},
         TransactionOutcome::InDoubt,
         2,
         "AAA111"},
        {"declined, then approved, reversed",
         {Step::HandOver, Step::Decline, Step::Differ, Step::Reverse},
         TransactionOutcome::Declined,
         1,
         "BBB222"},
        {"unreadable, then approved, reversed",
         {Step::HandOver, Step::Unreadable, Step::Differ, Step::Reverse},
         TransactionOutcome::Declined,
         1,
         "BBB222"},
        // After an approval the till was told failed, that one is undone
        // first; the second still stands.
        {"unconfirmed, then a second approval, the first reversed",
         {Step::HandOver, Step::Unconfirmed, Step::Second, Step::Reverse},
         TransactionOutcome::Declined,
         2,
         "AAA111"},
        {"second approval, left",
         {Step::HandOver, Step::Approve, Step::Second},
         TransactionOutcome::Approved,
         2,
         "BBB222"},
        {"second approval, reversed",
         {Step::HandOver, Step::Approve, Step::Second, Step::Reverse},
         TransactionOutcome::Approved,
         0,
         "BBB222"},
        {"second approval, reversal failed",
         {Step::HandOver, Step::Approve, Step::Second, Step::ReverseFails},
         TransactionOutcome::Approved,
         2,
         "BBB222"},
        // A final answer after the reversal's time-out, on its connection, is
        // still the reversal's: never a new approval of the payment.
        {"unconfirmed, reversal timed out",
         {Step::HandOver, Step::Unconfirmed, Step::ReversalTimesOut, Step::LateApproval},
         TransactionOutcome::InDoubt,
         2,
         "AAA111"},
        {"unconfirmed, reversal approved after its time-out",
         {Step::HandOver, Step::Unconfirmed, Step::ReversalTimesOut, Step::LateReversed, Step::LateApproval},
         TransactionOutcome::Declined,
         1,
         "AAA111"},
        {"unconfirmed, reversal declined after its time-out",
         {Step::HandOver, Step::Unconfirmed, Step::ReversalTimesOut, Step::LateDeclined, Step::LateReversed},
         TransactionOutcome::InDoubt,
         2,
         "AAA111"},
        {"unconfirmed, reversal timed out, an answer on another connection",
         {Step::HandOver, Step::Unconfirmed, Step::ReversalTimesOut, Step::OtherConnection, Step::LateReversed},
         TransactionOutcome::InDoubt,
         2,
         "AAA111"},
        {"second approval, reversed after its time-out",
         {Step::HandOver, Step::Approve, Step::Second, Step::ReversalTimesOut, Step::LateReversed},
         TransactionOutcome::Approved,
         0,
         "BBB222"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Transaction t;
        std::optional<TransactionReversal> reversal;
        if (!row.steps.empty()) t.Start(RequestKind::Payment, "15", "2,5");
        for (const Step step : row.steps) {
            switch (step) {
            case Step::HandOver: t.HandedOver(Clock::now()); break;
            case Step::NotSent: t.NotHandedOver(false); break;
            case Step::PartlySent: t.NotHandedOver(true); break;
            case Step::Approve: t.Judged(TransactionDecision::Approved); break;
            case Step::Decline: t.Judged(TransactionDecision::Declined); break;
            case Step::Unreadable: t.Judged(TransactionDecision::CodeUnreadable); break;
            case Step::Unconfirmed: t.Judged(TransactionDecision::ConfirmationUnsent, "AAA111"); break;
            case Step::Differ: t.Judged(TransactionDecision::AnswersDiffer, "BBB222"); break;
            case Step::Second: t.SecondApproval("BBB222"); break;
            case Step::Ended: t.EndedWithoutAnswer(); break;
            case Step::GiveUp: t.StopWaiting(); break;
            case Step::Reverse:
            case Step::ReverseFails:
                reversal = t.ReversalNeeded(5.0);
                ASSERT_TRUE(reversal.has_value());
                t.ReversalStarted();
                ASSERT_EQ(t.Phase(), TransactionPhase::Reversing);
                t.ReversalHandedOver(Clock::now());
                t.ReversalEnded(step == Step::Reverse);
                break;
            case Step::ReversalTimesOut: {
                reversal = t.ReversalNeeded(5.0);
                ASSERT_TRUE(reversal.has_value());
                t.ReversalStarted();
                const Clock::time_point out = Clock::now();
                t.ReversalHandedOver(out);
                t.Tick(out + std::chrono::seconds(2), 1.0);
                ASSERT_EQ(t.Phase(), TransactionPhase::Done);
                break;
            }
            case Step::LateReversed: t.ReversalEnded(true); break;
            case Step::LateDeclined: t.ReversalEnded(false); break;
            case Step::OtherConnection: t.ConnectionOpening(); break;
            case Step::LateApproval:
                t.Judged(TransactionDecision::Approved, "CCC333");
                t.SecondApproval("CCC333");
                break;
            }
        }
        if (!reversal) reversal = t.ReversalNeeded(5.0);
        EXPECT_EQ(t.Outcome(), row.shown);
        EXPECT_EQ(ExitStatusOf(t), row.exitStatus);
        ASSERT_EQ(reversal.has_value(), row.undone != nullptr);
        if (!reversal) continue;
        // Its own code, the payment's amount and cashback, the caller's connect limit.
        EXPECT_EQ(reversal->authorization, row.undone);
        EXPECT_EQ(reversal->amount, "15");
        EXPECT_EQ(reversal->cashback, "2,5");
        EXPECT_EQ(reversal->connectSeconds, 5.0);
    }
}

// A reversal asked for is never itself undone, whatever came after its answer.
TEST(Transaction, AReversalIsNotReversed) {
    Transaction t;
    t.Start(RequestKind::Reversal, "15", "", "777001");
    t.HandedOver(Clock::now());
    t.Judged(TransactionDecision::ConfirmationUnsent, "777002");
    EXPECT_FALSE(t.ReversalNeeded(5.0).has_value());
    EXPECT_EQ(ExitStatusOf(t), 2);
}

// What "Reverse" is left with: the approval still in doubt first, then a
// second one that stands; never the confirmed approval the till counts.
TEST(Transaction, TheCodeLeftToUndoIsTheChargeThatStands) {
    Transaction second = Waiting(Clock::now());
    second.Judged(TransactionDecision::Approved);
    second.SecondApproval("BBB222");
    EXPECT_EQ(second.CodeToUndo(), "BBB222");
    second.ReversalStarted();
    second.ReversalEnded(true);
    EXPECT_FALSE(second.SecondChargeStands());
    EXPECT_EQ(second.CodeToUndo(), std::nullopt);

    Transaction both = Waiting(Clock::now());
    both.Judged(TransactionDecision::ConfirmationUnsent, "AAA111");
    both.SecondApproval("BBB222");
    EXPECT_EQ(both.CodeToUndo(), "AAA111");
    both.ReversalStarted();
    both.ReversalEnded(true);
    EXPECT_EQ(both.CodeToUndo(), "BBB222");
}
