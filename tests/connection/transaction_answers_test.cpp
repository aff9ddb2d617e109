// The decision of a payment from the frames of its connection and the calls
// the form makes (connection opening, request handed over, confirmation
// handed over or not), without any socket: every order of acknowledgement,
// status frame, approval and decline, leftovers from before the request, a
// connection that ends before or after the confirmation, and a wait that
// runs out.
#include "connection/transaction_answers.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/frames.h"

namespace {

const std::string kId = "TERM0001";
const std::string kAck = AckFrame(kId);
const std::string kIgnored = TerminalFrame(kId, "", "0000");
// Data without a response code field: tells nothing about the outcome.
const std::string kStatus = TerminalFrame(kId, "\x1CX1\x1CZok");
const std::string kApproval = AnswerFrame(kId, "000", "AB1234", true);
const std::string kOtherApproval = AnswerFrame(kId, "000", "ZZ9999", true);
const std::string kDecline = AnswerFrame(kId, "051");
const std::string kUnreadable = AnswerFrame(kId, "X");
// The approval of an earlier transaction, from another terminal identifier.
const std::string kOldApproval = AnswerFrame("OLDTERM1", "000", "OLD999", true);

// A verdict as the form acts on it, in one short text.
std::string Describe(const FrameVerdict& v) {
    switch (v.kind) {
    case FrameKind::Short: return "short";
    case FrameKind::Ignored: return "ignored";
    case FrameKind::Status: return "status";
    case FrameKind::Acknowledgement: return "ack " + v.terminalId;
    case FrameKind::FinalAnswer: break;
    }
    if (v.codeUnreadable) return "unreadable";
    std::string text = std::string(v.repeated ? "again " : "") + (v.success ? "approval " : "decline ") +
                       std::to_string(v.responseCode);
    if (v.authorization) text += " " + *v.authorization;
    return text;
}

std::vector<std::string> Describe(const std::vector<FrameVerdict>& verdicts) {
    std::vector<std::string> texts;
    for (const FrameVerdict& v : verdicts) texts.push_back(Describe(v));
    return texts;
}

const char* Name(TransactionDecision d) {
    switch (d) {
    case TransactionDecision::Open: return "Open";
    case TransactionDecision::Approved: return "Approved";
    case TransactionDecision::Declined: return "Declined";
    case TransactionDecision::CodeUnreadable: return "CodeUnreadable";
    case TransactionDecision::ConfirmationUnsent: return "ConfirmationUnsent";
    case TransactionDecision::AnswersDiffer: return "AnswersDiffer";
    }
    return "?";
}

// One call the form makes. A connection that resets or closes shows here
// only as what the form does next: the confirmation it then fails to hand
// over (ConfirmFails), or the next connection it opens (Opening).
// Undo: the next requests undo the approval whose code is the step's bytes.
enum class Op { Opening, Request, Read, Confirm, ConfirmFails, Undo };

struct Step {
    Op op;
    std::string bytes;              // Read
    std::vector<std::string> acted; // Read: the verdicts handed out, described
    TransactionDecision after;
};

Step Opening(TransactionDecision after = TransactionDecision::Open) { return {Op::Opening, "", {}, after}; }
Step Request() { return {Op::Request, "", {}, TransactionDecision::Open}; }
Step Read(std::string bytes, std::vector<std::string> acted, TransactionDecision after = TransactionDecision::Open) {
    return {Op::Read, std::move(bytes), std::move(acted), after};
}
Step Confirm(TransactionDecision after) { return {Op::Confirm, "", {}, after}; }
Step ConfirmFails(TransactionDecision after) { return {Op::ConfirmFails, "", {}, after}; }
Step Undo(std::string authorization) { return {Op::Undo, std::move(authorization), {}, TransactionDecision::Open}; }

struct AnswersCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const AnswersCase& c, std::ostream* os) { *os << c.name; }

void RunStep(TransactionAnswers& answers, const Step& step, std::size_t index) {
    SCOPED_TRACE("step " + std::to_string(index));
    switch (step.op) {
    case Op::Opening: answers.ConnectionOpening(); break;
    case Op::Request: answers.RequestHandedOver(); break;
    case Op::Read: EXPECT_EQ(Describe(answers.Read(step.bytes)), step.acted); break;
    case Op::Confirm: answers.ConfirmationHandedOver(true); break;
    case Op::ConfirmFails: answers.ConfirmationHandedOver(false); break;
    case Op::Undo: answers.Undoing(step.bytes); return;
    }
    EXPECT_STREQ(Name(answers.Decision()), Name(step.after));
}

using D = TransactionDecision;
const std::string kApproved = "approval 0 AB1234";

class TransactionAnswersTest : public testing::TestWithParam<AnswersCase> {};

TEST_P(TransactionAnswersTest, DecidesOnceAndKeepsTheDecision) {
    TransactionAnswers answers;
    const AnswersCase& c = GetParam();
    for (std::size_t i = 0; i < c.steps.size(); ++i) RunStep(answers, c.steps[i], i);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, TransactionAnswersTest,
    testing::Values(
        // Acknowledgement, status frames, approval: success only once the
        // confirmation has been handed over.
        AnswersCase{
            "ackApprovalConfirmed",
            {Opening(), Request(), Read(kAck, {"ack TERM0001"}), Read(kApproval, {kApproved}), Confirm(D::Approved)}},
        AnswersCase{"approvalWithoutAck", {Opening(), Request(), Read(kApproval, {kApproved}), Confirm(D::Approved)}},
        AnswersCase{"statusFramesAroundTheAck",
                    {Opening(), Request(), Read(kStatus, {"status"}), Read(kAck + kStatus, {"ack TERM0001", "status"}),
                     Read(kIgnored + kStatus, {"ignored", "status"}), Read(kApproval, {kApproved}),
                     Confirm(D::Approved)}},
        AnswersCase{"ackAfterTheApprovalIsNotActedOn",
                    {Opening(), Request(), Read(kApproval + kAck + kStatus, {kApproved}), Confirm(D::Approved)}},
        AnswersCase{"ackThenDecline",
                    {Opening(), Request(), Read(kAck, {"ack TERM0001"}), Read(kDecline, {"decline 51"}, D::Declined),
                     Read(kStatus + kDecline, {}, D::Declined), Read(kApproval, {}, D::AnswersDiffer),
                     Confirm(D::AnswersDiffer), Read(kOtherApproval, {}, D::AnswersDiffer)}},
        // An approval after a decline is not confirmed: the terminal said
        // both, and the outcome is unknown.
        AnswersCase{"declineBeforeApprovalInOneRead",
                    {Opening(), Request(),
                     Read(kAck + kDecline + kApproval, {"ack TERM0001", "decline 51"}, D::AnswersDiffer),
                     Confirm(D::AnswersDiffer)}},
        AnswersCase{"approvalBeforeDeclineInOneRead",
                    {Opening(), Request(), Read(kAck + kApproval + kDecline, {"ack TERM0001", kApproved}),
                     Confirm(D::Approved), Read(kDecline, {}, D::Approved)}},
        AnswersCase{"unreadableCodeDecidesInDoubt",
                    {Opening(), Request(), Read(kAck + kUnreadable, {"ack TERM0001", "unreadable"}, D::CodeUnreadable),
                     Read(kDecline, {}, D::CodeUnreadable), Read(kApproval, {}, D::AnswersDiffer),
                     Confirm(D::AnswersDiffer)}},
        // The same approval again is handed on to be confirmed once more;
        // it changes nothing, whether its confirmation goes out or not.
        AnswersCase{"approvalRepeatedAfterItsConfirmation",
                    {Opening(), Request(), Read(kApproval, {kApproved}), Confirm(D::Approved),
                     Read(kApproval, {"again " + kApproved}, D::Approved), ConfirmFails(D::Approved),
                     Read(kOtherApproval + kDecline, {}, D::Approved)}},
        AnswersCase{"approvalRepeatedInTheSameRead",
                    {Opening(), Request(), Read(kApproval + kApproval, {kApproved, "again " + kApproved}),
                     Confirm(D::Approved)}},
        AnswersCase{
            "approvalAfterADeclineIsNoRepeat",
            {Opening(), Request(), Read(kDecline, {"decline 51"}, D::Declined), Read(kApproval, {}, D::AnswersDiffer)}},
        // A reversal undoes the approval AB1234: on its connection that
        // approval again (the same bytes, or the same code in a new frame)
        // is no answer; a decline or an approval of another code is.
        AnswersCase{"theUndoneApprovalAgainIsNoAnswerToTheReversal",
                    {Undo("AB1234"), Opening(), Request(),
                     Read(kAck + kApproval + AnswerFrame("OTHERID1", "001", "AB1234", true), {"ack TERM0001"}),
                     Confirm(D::Open), Read(kOtherApproval, {"approval 0 ZZ9999"}), Confirm(D::Approved),
                     Read(kApproval, {}, D::Approved)}},
        AnswersCase{"aReversalIsStillDeclined",
                    {Undo("AB1234"), Opening(), Request(), Read(kApproval + kDecline, {"decline 51"}, D::Declined)}},
        AnswersCase{"aReversalsApprovalWithoutACodeCounts",
                    {Undo("AB1234"), Opening(), Request(), Read(AnswerFrame(kId, "000"), {"approval 0"}),
                     Confirm(D::Approved)}},
        // Leftovers: what came before the request is never judged, not even
        // as the start of a frame the request's answers would complete.
        AnswersCase{"leftoverApprovalBeforeTheRequest",
                    {Opening(), Read(kOldApproval, {}), Read(kAck, {}), Request(),
                     Read(kDecline, {"decline 51"}, D::Declined)}},
        AnswersCase{"leftoverHalfFrameBeforeTheRequest",
                    {Opening(), Read(kOldApproval.substr(0, 30), {}), Request(), Read(kOldApproval.substr(30), {}),
                     Read(kDecline, {"decline 51"}, D::Declined)}},
        AnswersCase{"anEarlierRequestsHalfFrameIsNoStartForTheNext",
                    {Opening(), Request(), Read(kAck + kOldApproval.substr(0, 30), {"ack TERM0001"}), Request(),
                     Read(kOldApproval.substr(30), {}), Read(kDecline, {"decline 51"}, D::Declined)}},
        AnswersCase{"nothingIsJudgedWithoutARequest",
                    {Opening(), Read(kApproval, {}), Confirm(D::Open), Read(kDecline, {}), ConfirmFails(D::Open)}},
        AnswersCase{"anEarlierRequestsAnswerOnTheNextConnection",
                    {Opening(), Request(), Read(kAck, {"ack TERM0001"}), Opening(), Read(kApproval, {}), Request(),
                     Read(kDecline, {"decline 51"}, D::Declined)}},
        // The connection ends between the approval and its confirmation: the
        // confirmation is not handed over, and the approval is in doubt for
        // good, whatever the next connection brings before its own request.
        AnswersCase{"resetBeforeTheConfirmation",
                    {Opening(), Request(), Read(kAck + kApproval, {"ack TERM0001", kApproved}),
                     ConfirmFails(D::ConfirmationUnsent), Confirm(D::ConfirmationUnsent),
                     Opening(D::ConfirmationUnsent), Read(kApproval, {}, D::ConfirmationUnsent)}},
        AnswersCase{"resetAfterTheConfirmation",
                    {Opening(), Request(), Read(kApproval, {kApproved}), Confirm(D::Approved),
                     ConfirmFails(D::Approved), Opening(D::Approved), Read(kDecline, {}, D::Approved)}},
        AnswersCase{"resetBeforeAnyAnswer",
                    {Opening(), Request(), Read(kAck + kStatus, {"ack TERM0001", "status"}), Opening(),
                     Read(kApproval, {}), Confirm(D::Open)}},
        // The wait runs out with no final answer: still open, and an answer
        // that comes late on the next connection does not decide it.
        AnswersCase{"timeOutWithoutAFinalAnswer",
                    {Opening(), Request(), Read(kAck, {"ack TERM0001"}), Read(kStatus, {"status"}), Confirm(D::Open),
                     Opening(), Read(kApproval, {})}},
        // A new request (the reversal of an unconfirmed approval) is judged
        // afresh.
        AnswersCase{"aNewRequestIsJudgedAfresh",
                    {Opening(), Request(), Read(kApproval, {kApproved}), ConfirmFails(D::ConfirmationUnsent),
                     Opening(D::ConfirmationUnsent), Request(), Read(kAck + kApproval, {"ack TERM0001", kApproved}),
                     Confirm(D::Approved)}}),
    [](const testing::TestParamInfo<AnswersCase>& info) { return std::string(info.param.name); });

// Once decided, no frame and no call but a new request changes the decision.
TEST(TransactionAnswersDecided, NothingLaterChangesTheDecision) {
    struct Decided {
        std::vector<std::string> reads;
        bool confirmWhole;
        TransactionDecision decision;
    };
    const std::vector<Decided> decided = {
        {{kApproval}, true, D::Approved},
        {{kApproval}, false, D::ConfirmationUnsent},
        {{kDecline}, true, D::Declined},
        {{kUnreadable}, true, D::CodeUnreadable},
        {{kDecline, kOtherApproval}, true, D::AnswersDiffer},
    };
    const std::vector<std::string> later = {kAck,     kIgnored,    kStatus,      kApproval, kOtherApproval,
                                            kDecline, kUnreadable, kOldApproval, "\xFF\xFF"};
    for (const Decided& d : decided) {
        for (const std::string& frame : later) {
            TransactionAnswers answers;
            answers.ConnectionOpening();
            answers.RequestHandedOver();
            for (const std::string& read : d.reads) answers.Read(read);
            answers.ConfirmationHandedOver(d.confirmWhole);
            ASSERT_STREQ(Name(answers.Decision()), Name(d.decision));
            SCOPED_TRACE(std::string(Name(d.decision)) + " then " + Describe(ClassifyFrame(frame)));
            for (const FrameVerdict& v : answers.Read(frame)) {
                // Only the approval that decided comes back, marked as repeated.
                EXPECT_TRUE(v.repeated) << Describe(v);
            }
            // Only an approval after a decline (or an unreadable code) makes
            // the outcome unknown; from there on nothing changes it.
            const FrameVerdict later = ClassifyFrame(frame);
            const bool differs = later.kind == FrameKind::FinalAnswer && later.success &&
                                 (d.decision == D::Declined || d.decision == D::CodeUnreadable);
            const TransactionDecision after = differs ? D::AnswersDiffer : d.decision;
            EXPECT_STREQ(Name(answers.Decision()), Name(after));
            if (differs) {
                EXPECT_EQ(answers.UnconfirmedApproval()->authorization, later.authorization);
            }
            answers.ConfirmationHandedOver(true);
            answers.ConfirmationHandedOver(false);
            EXPECT_STREQ(Name(answers.Decision()), Name(after));
            answers.ConnectionOpening();
            EXPECT_TRUE(answers.Read(frame).empty());
            EXPECT_STREQ(Name(answers.Decision()), Name(after));
        }
    }
}

// How TCP cuts the stream into reads changes nothing: every cut of a stream
// into two reads hands out the same verdicts and decides the same.
TEST(TransactionAnswersCuts, EveryCutOfTheStreamGivesTheSameDecision) {
    struct Stream {
        std::string bytes;
        std::vector<std::string> acted;
        TransactionDecision decision; // after the confirmation of an approval
        std::optional<std::string> unconfirmedCode;
    };
    const std::vector<Stream> streams = {
        {"\xFF\xFF" + kAck + kStatus + kApproval + kDecline,
         {"ack TERM0001", "status", kApproved},
         D::Approved,
         std::nullopt},
        {kAck + kDecline + kApproval + kOtherApproval, {"ack TERM0001", "decline 51"}, D::AnswersDiffer, "AB1234"},
        {kApproval + kApproval, {kApproved, "again " + kApproved}, D::Approved, std::nullopt},
        {kStatus + kUnreadable + kApproval, {"status", "unreadable"}, D::AnswersDiffer, "AB1234"},
        // An approval without an "F" field still makes the answers differ,
        // though it leaves no code to undo.
        {kDecline + AnswerFrame(kId, "0,") + kApproval, {"decline 51"}, D::AnswersDiffer, std::nullopt},
        {kAck + kDecline + kDecline, {"ack TERM0001", "decline 51"}, D::Declined, std::nullopt},
    };
    for (const Stream& s : streams) {
        for (std::size_t cut = 0; cut <= s.bytes.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << s.acted.back() << ", cut at " << cut);
            TransactionAnswers answers;
            answers.ConnectionOpening();
            answers.RequestHandedOver();
            std::vector<std::string> acted = Describe(answers.Read(s.bytes.substr(0, cut)));
            for (const std::string& text : Describe(answers.Read(s.bytes.substr(cut)))) acted.push_back(text);
            answers.ConfirmationHandedOver(true);
            EXPECT_EQ(acted, s.acted);
            EXPECT_STREQ(Name(answers.Decision()), Name(s.decision));
            // The first approval after the decline is the one left unconfirmed.
            ASSERT_EQ(answers.UnconfirmedApproval().has_value(), s.decision == D::AnswersDiffer);
            if (s.decision == D::AnswersDiffer) {
                EXPECT_TRUE(answers.UnconfirmedApproval()->success);
            }
            EXPECT_EQ(answers.UnconfirmedCode(), s.unconfirmedCode);
        }
    }
}

} // namespace
