// Which frames of a transaction are judged: with the first answer deciding,
// nothing after the first final answer until a new transaction; without it,
// every frame as it comes.
#include "connection/answer_sequence.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/frames.h"

namespace {

const std::string kId = "TERM0001";
const std::string kAck = AckFrame(kId);
const std::string kStatus = TerminalFrame(kId, "\x1CX1");
const std::string kApproval = AnswerFrame(kId, "000", "AB1234", true);
const std::string kDecline = AnswerFrame(kId, "051");
const std::string kUnreadable = AnswerFrame(kId, "");
// Marks a new transaction in a case's frames.
const std::string kNewTransaction = "new transaction";

// The judged verdict in short, "-" for a frame only shown and logged.
std::string Judged(const std::optional<FrameVerdict>& v) {
    if (!v) return "-";
    switch (v->kind) {
    case FrameKind::Short: return "short";
    case FrameKind::Ignored: return "ignored";
    case FrameKind::Status: return "status";
    case FrameKind::Acknowledgement: return "ack";
    case FrameKind::FinalAnswer: break;
    }
    if (v->codeUnreadable) return "unreadable";
    return v->success ? "approval" : "decline " + std::to_string(v->responseCode);
}

struct SequenceCase {
    const char* name;
    bool firstAnswerDecides;
    std::vector<std::string> frames; // kNewTransaction between transactions
    std::vector<std::string> judged; // one per frame, new transactions left out
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class AnswerSequenceTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(AnswerSequenceTest, JudgesTheFramesItShould) {
    const SequenceCase& c = GetParam();
    AnswerSequence sequence(c.firstAnswerDecides);
    std::vector<std::string> judged;
    for (const std::string& frame : c.frames) {
        if (frame == kNewTransaction) {
            sequence.NewTransaction();
            continue;
        }
        judged.push_back(Judged(sequence.Judge(frame)));
    }
    EXPECT_EQ(judged, c.judged);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, AnswerSequenceTest,
    testing::Values(SequenceCase{"firstDecidesApprovalThenDecline",
                                 true,
                                 {kAck, kStatus, kApproval, kDecline, kAck, kStatus, kApproval},
                                 {"ack", "status", "approval", "-", "-", "-", "-"}},
                    SequenceCase{"firstDecidesDeclineThenApproval", true, {kDecline, kApproval}, {"decline 51", "-"}},
                    SequenceCase{"firstDecidesUnreadableCode", true, {kUnreadable, kApproval}, {"unreadable", "-"}},
                    // Neither an acknowledgement nor a status frame decides.
                    SequenceCase{"firstDecidesNotBeforeAFinalAnswer",
                                 true,
                                 {kStatus, kAck, kStatus, kDecline},
                                 {"status", "ack", "status", "decline 51"}},
                    SequenceCase{
                        "firstDecidesAfreshPerTransaction",
                        true,
                        {kApproval, kDecline, kNewTransaction, kDecline, kApproval, kNewTransaction, kAck, kApproval},
                        {"approval", "-", "decline 51", "-", "ack", "approval"}},
                    SequenceCase{"everyFrameJudgedWithoutTheRule",
                                 false,
                                 {kApproval, kDecline, kAck, kNewTransaction, kStatus, kApproval},
                                 {"approval", "decline 51", "ack", "status", "approval"}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// The default is the rule's absence.
TEST(AnswerSequenceDefault, JudgesAFrameAfterAFinalAnswer) {
    AnswerSequence sequence;
    EXPECT_EQ(Judged(sequence.Judge(kDecline)), "decline 51");
    EXPECT_EQ(Judged(sequence.Judge(kApproval)), "approval");
}

} // namespace
