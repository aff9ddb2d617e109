// Answers from a loopback terminal: shown, logged, judged per frame, and
// confirmed on success over the connection they came on.
#include "protocol/notation.h"
#include "support/form_fixture.h"
#include "support/frames.h"
#include "support/loopback_peer.h"
#include "support/stepped_terminal.h"

namespace {

const std::string kId = "TERM0001";

struct AnswerCase {
    const char* name;
    std::vector<std::string> writes; // each written separately, with a pause between
    bool finished;
    std::int32_t respCode;
    std::string editF; // empty: cleared as the request went out, and no code came
    bool confirmed;
    std::string termId;
};

std::vector<AnswerCase> Cases() {
    const std::string ack = AckFrame(kId);
    const std::string ok = AnswerFrame(kId, "000", "123456", true);
    return {
        {"approved", {ack, ok}, true, 0, "123456", true, kId},
        {"declined", {ack, AnswerFrame(kId, "051")}, true, 51, "", false, kId},
        {"code49IsSuccess", {ack, AnswerFrame(kId, "049")}, true, 49, "", true, kId},
        {"code50IsFailure", {ack, AnswerFrame(kId, "050", "999", true)}, true, 50, "", false, kId},
        {"negativeCode", {ack, AnswerFrame(kId, "-12")}, true, -12, "", true, kId},
        {"leadingSpace", {ack, AnswerFrame(kId, " 12")}, true, 12, "", true, kId},
        {"noDigitsIsNoCode", {ack, AnswerFrame(kId, "xyz", "1", true)}, true, 400, "", false, kId},
        {"noCodeFieldIsNoVerdict",
         {ack, TerminalFrame(kId, "\x1C"
                                  "F77")},
         false,
         400,
         "",
         false,
         kId},
        {"codeCutShort", {ack, TerminalFrame(kId, "\x1CR")}, true, 400, "", false, kId},
        {"authEmptyBeforeFs",
         {ack, TerminalFrame(kId, "\x1CR000\x1C"
                                  "F\x1CX1")},
         true,
         0,
         "",
         true,
         kId},
        {"authBeforeFs",
         {ack, TerminalFrame(kId, "\x1CR000\x1C"
                                  "FAB12\x1CX1")},
         true,
         0,
         "AB12",
         true,
         kId},
        {"authEndingInZerosIsApproved", {ack, AnswerFrame(kId, "000", "120000", true)}, true, 0, "120000", true, kId},
        {"authEndingInA5A5IsApproved", {ack, AnswerFrame(kId, "000", "77A5A5", true)}, true, 0, "77A5A5", true, kId},
        {"strayFragmentBeforeAck",
         {"\x02"
          "B001TE",
          ack, ok},
         true,
         0,
         "123456",
         true,
         kId},
        {"overstatedLength",
         {ack, TerminalFrame(kId,
                             "\x1CR000\x1C"
                             "F42",
                             "")
                   .replace(FrameLayout::kLengthFieldOffset, FrameLayout::kFieldBytes, "0099")},
         true,
         0,
         "42",
         true,
         kId},
        {"noAckBeforeAnswer", {ok}, true, 0, "123456", true, ""},
        {"ackAndAnswerInOneWrite", {ack + ok}, true, 0, "123456", true, kId},
        // Frames after the deciding answer are not judged: the identifier stays.
        {"answerThenAckInOneWrite", {ok + AckFrame("OTHER001")}, true, 0, "123456", true, ""},
        {"statusFrameBeforeApproval", {ack, TerminalFrame(kId, "\x1CX1\x1CZok"), ok}, true, 0, "123456", true, kId},
        {"approvalWithoutEtx", {ack, ok.substr(0, ok.size() - 1)}, true, 0, "123456", true, kId},
        {"approvalWithoutEtxThenLateEtx", {ack, ok.substr(0, ok.size() - 1), "\x03"}, true, 0, "123456", true, kId},
        {"answerSplitOverTwoWrites", {ack, ok.substr(0, 20), ok.substr(20)}, true, 0, "123456", true, kId},
        {"answerSplitAfterThirtySeven",
         {ack, ok.substr(0, FrameLayout::kHeaderBytes), ok.substr(FrameLayout::kHeaderBytes)},
         true,
         0,
         "123456",
         true,
         kId},
        {"heartbeatsBetween", {"\xFF\xFF", ack, "\xFF\xFF", ok, "\xFF\xFF"}, true, 0, "123456", true, kId},
        {"garbageBeforeFrame", {"noise", ack + "xx" + ok}, true, 0, "123456", true, kId},
    };
}

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// How many reads the log holds: one line each.
std::size_t ServerLines(const std::string& log) {
    std::size_t lines = 0;
    for (std::size_t at = log.find(" server> "); at != std::string::npos; at = log.find(" server> ", at + 1)) ++lines;
    return lines;
}

class AnswerTest : public FormTest, public ::testing::WithParamInterface<AnswerCase> {};

} // namespace

TEST_P(AnswerTest, OutcomeAndConfirmation) {
    const AnswerCase& c = GetParam();
    SteppedTerminal terminal(c.writes);
    form->EditPort.SetText(terminal.PortText());
    form->EditF.SetText("keep");
    form->Button1Click(&form->Button1);
    ASSERT_TRUE(PumpUntil([&] {
        const std::size_t reads = ServerLines(LogText());
        terminal.ReadsHandled(reads);
        return reads >= c.writes.size();
    }));

    EXPECT_EQ(form->Finished, c.finished);
    EXPECT_EQ(form->RespCode, c.respCode);
    EXPECT_EQ(form->EditF.Text(), c.editF);
    EXPECT_EQ(form->TermId, c.termId);
    if (c.finished) {
        EXPECT_EQ(form->EditErr.Text(), std::to_string(c.respCode));
        // A code that cannot be read may hide an approval.
        EXPECT_EQ(form->EditVysl.Text(), c.respCode == kNoResponseCode ? texts::TransactionInDoubt()
                                         : c.respCode < 50             ? texts::TransactionOk()
                                                                       : texts::TransactionFailed());
    }
    // One line in the log per read, whatever the frames were.
    EXPECT_EQ(ServerLines(LogText()), c.writes.size());
    form->ClientSocket1.Close();
    const std::optional<std::string> received = terminal.ReceivedAfterTheRequest();
    ASSERT_TRUE(received.has_value()) << "the connection did not close";
    const std::string& confirmation = *received;
    if (c.confirmed) {
        ASSERT_EQ(confirmation.size(), 38u);
        // The confirmation carries the identifier known when the answer was
        // handled: eight spaces when no acknowledgement had come before it.
        const bool ackBefore =
            c.name != std::string("noAckBeforeAnswer") && c.name != std::string("answerThenAckInOneWrite");
        const FrameView view(confirmation);
        EXPECT_EQ(view.TerminalId(), ackBefore ? kId : std::string(8, ' '));
        EXPECT_EQ(view.CrcField(), "A5A5");
        EXPECT_EQ(view.LengthField(), "0000");
    } else {
        EXPECT_EQ(confirmation, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, AnswerTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

using ResponseTest = FormTest;

// The log keeps a line per read; the view a line per frame or piece of one,
// the rest of a frame that an earlier read began marked "… ".
TEST_F(ResponseTest, EveryReadIsOneLineInTheLogAndEachFramePieceOneInTheView) {
    const std::string ack = AckFrame(kId);
    SteppedTerminal terminal({ack.substr(0, 10), ack.substr(10), "\xFF\xFF"});
    form->EditPort.SetText(terminal.PortText());
    form->ButtonZas.Click();
    ASSERT_TRUE(PumpUntil([&] {
        const std::size_t reads = ServerLines(LogText());
        terminal.ReadsHandled(reads);
        return reads >= 3;
    }));
    Settle();
    EXPECT_EQ(ReceivedInView(), (std::vector<std::string>{Konvert(ack.substr(0, 10)), "\x85 " + Konvert(ack.substr(10)),
                                                          "<0xFF><0xFF>"}));
    const std::string log = LogText();
    EXPECT_NE(log.find(" server> " + Konvert(ack.substr(10)) + "\r\n"), std::string::npos);
    EXPECT_NE(log.find(" server> <0xFF><0xFF>\r\n"), std::string::npos);
    EXPECT_EQ(form->TermId, kId); // the frame was whole only after the second read
    EXPECT_FALSE(form->Finished);
}

TEST_F(ResponseTest, SoundsOnlyForTheOperator) {
    for (bool unattended : {false, true}) {
        for (const char* code : {"000", "051"}) {
            LoopbackPeer peer([&](LoopbackPeer& p, int fd) {
                p.ReadFrame(fd);
                LoopbackPeer::Write(fd, AckFrame(kId) + AnswerFrame(kId, code));
                p.ReadAtLeast(fd, FrameLayout::kOverhead, 300);
            });
            form->EditPort.SetText(peer.PortText());
            form->StartedWithArguments = unattended;
            form->Finished = false;
            sounds.calls.clear();
            form->Button1Click(&form->Button1);
            ASSERT_TRUE(PumpUntil([&] { return form->Finished; }));
            std::vector<std::string> expected;
            if (!unattended) expected.push_back(code == std::string("000") ? "MessageBeep 0" : "Beep 300 500");
            EXPECT_EQ(sounds.calls, expected) << code << (unattended ? " unattended" : " operator");
        }
    }
}

// A second, different approval after the one that decided: the first
// answer's code and error stay, the second is never confirmed, and it is
// to be undone. This terminal plays one connection only, so its reversal
// cannot go out: it is in doubt, its code (not the first's) ready for "Reverse".
TEST_F(ResponseTest, ASecondApprovalOnTheConnectionIsNotConfirmedAndIsLeftToUndo) {
    SteppedTerminal terminal(
        {AckFrame(kId) + AnswerFrame(kId, "001", "FIRST", true), AnswerFrame(kId, "002", "SECOND", true)});
    form->EditPort.SetText(terminal.PortText());
    form->Button1Click(&form->Button1);
    ASSERT_TRUE(PumpUntil([&] {
        const std::size_t reads = ServerLines(LogText());
        terminal.ReadsHandled(reads);
        return reads == 2;
    }));
    // Both answers were read: the acknowledgement and each answer a line.
    EXPECT_EQ(ReceivedInView(),
              (std::vector<std::string>{Konvert(AckFrame(kId)), Konvert(AnswerFrame(kId, "001", "FIRST", true)),
                                        Konvert(AnswerFrame(kId, "002", "SECOND", true))}));
    EXPECT_EQ(form->RespCode, 1);
    EXPECT_EQ(form->EditErr.Text(), "1");
    ASSERT_TRUE(PumpUntil([&] { return form->LastTransaction.Phase() == TransactionPhase::Done; }));
    EXPECT_FALSE(form->LastTransaction.Reversed());
    EXPECT_EQ(form->EditVysl.Text(), texts::TransactionInDoubt());
    EXPECT_EQ(form->EditF.Text(), "SECOND");
    form->ClientSocket1.Close();
    const std::optional<std::string> confirmations = terminal.ReceivedAfterTheRequest();
    ASSERT_TRUE(confirmations.has_value()) << "the connection did not close";
    EXPECT_EQ(confirmations->size(), 38u);
}

// The same approval again (a terminal that did not see the confirmation)
// is confirmed again, in one write or in two; nothing else changes.
TEST_F(ResponseTest, TheSameApprovalAgainIsConfirmedAgain) {
    const std::string approval = AnswerFrame(kId, "000", "FIRST", true);
    for (const bool oneWrite : {true, false}) {
        SCOPED_TRACE(oneWrite ? "one write" : "two writes");
        const std::vector<std::string> writes = oneWrite ? std::vector<std::string>{AckFrame(kId) + approval + approval}
                                                         : std::vector<std::string>{AckFrame(kId) + approval, approval};
        SteppedTerminal terminal(writes);
        form->EditPort.SetText(terminal.PortText());
        form->Finished = false;
        const std::size_t before = ServerLines(LogText());
        form->Button1Click(&form->Button1);
        ASSERT_TRUE(PumpUntil([&] {
            const std::size_t reads = ServerLines(LogText()) - before;
            terminal.ReadsHandled(reads);
            return reads >= writes.size();
        }));
        EXPECT_TRUE(form->Finished);
        EXPECT_EQ(form->Answers.Decision(), TransactionDecision::Approved);
        EXPECT_EQ(form->EditF.Text(), "FIRST");
        EXPECT_EQ(form->EditVysl.Text(), texts::TransactionOk());
        form->ClientSocket1.Close();
        const std::optional<std::string> confirmations = terminal.ReceivedAfterTheRequest();
        ASSERT_TRUE(confirmations.has_value()) << "the connection did not close";
        EXPECT_EQ(confirmations->size(), 2 * FrameLayout::kOverhead);
    }
}

// The first final answer after the request decides, in the unattended run
// and in the window alike, however the answers were cut into reads: it alone
// sets the status, the code, the authorization and the sound, and is the one
// confirmed.
TEST_F(ResponseTest, FirstFinalAnswerDecides) {
    const std::string approve = AnswerFrame(kId, "000", "FIRST", true);
    const std::string decline = AnswerFrame(kId, "051");
    struct Row {
        const char* name;
        bool unattended;
        std::vector<std::string> writes;
        std::int32_t respCode;
        std::size_t confirmations;
    };
    const std::vector<Row> rows = {
        {"approvalThenDeclineOneRead", true, {AckFrame(kId) + approve + decline}, 0, 1},
        {"approvalThenDeclineTwoReads", true, {AckFrame(kId) + approve, decline}, 0, 1},
        {"declineThenApprovalOneRead", true, {AckFrame(kId) + decline + approve}, 51, 0},
        {"declineThenApprovalTwoReads", true, {AckFrame(kId) + decline, approve}, 51, 0},
        // A frame without a response code decides nothing: the approval after it does.
        {"statusFrameThenApproval", true, {AckFrame(kId) + TerminalFrame(kId, "\x1CX1"), approve}, 0, 1},
        {"windowApprovalThenDeclineOneRead", false, {AckFrame(kId) + approve + decline}, 0, 1},
        {"windowDeclineThenApprovalOneRead", false, {AckFrame(kId) + decline + approve}, 51, 0},
        {"windowApprovalThenDeclineTwoReads", false, {AckFrame(kId) + approve, decline}, 0, 1},
    };
    form->ReverseUnconfirmed = false; // the reversal has tests of its own
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SteppedTerminal terminal(r.writes);
        form->EditPort.SetText(terminal.PortText());
        form->StartedWithArguments = r.unattended;
        form->Finished = false;
        form->RespCode = 400;
        form->EditF.SetText("keep");
        sounds.calls.clear();
        form->Button1Click(&form->Button1);
        // The unattended run shows nothing: the log has a line per read in both.
        ASSERT_TRUE(PumpUntil([&] {
            const std::size_t reads = ServerLines(LogText());
            terminal.ReadsHandled(reads);
            return reads >= r.writes.size();
        }));
        EXPECT_TRUE(form->Finished);
        EXPECT_EQ(form->RespCode, r.respCode);
        EXPECT_EQ(form->EditErr.Text(), std::to_string(r.respCode));
        const bool approved = r.respCode == 0;
        // The window's only declining row has an approval after the decline:
        // the answers differ, and that approval's code is ready for "Reverse".
        const bool inDoubt = !r.unattended && !approved;
        EXPECT_EQ(form->EditVysl.Text(), approved  ? texts::TransactionOk()
                                         : inDoubt ? texts::TransactionInDoubt()
                                                   : texts::TransactionFailed());
        EXPECT_EQ(form->EditF.Text(), approved || inDoubt ? "FIRST" : "keep");
        if (!r.unattended) {
            EXPECT_EQ(sounds.calls, std::vector<std::string>{approved ? "MessageBeep 0" : "Beep 300 500"});
        }
        // Every read is still logged, judged or not.
        EXPECT_NE(LogText().find(Konvert(r.writes.back())), std::string::npos);
        // Everything the form sent after the request: only the decided answer's confirmation.
        form->ClientSocket1.Close();
        const std::optional<std::string> received = terminal.ReceivedAfterTheRequest();
        ASSERT_TRUE(received.has_value()) << "the connection did not close";
        EXPECT_EQ(received->size(), FrameLayout::kOverhead * r.confirmations);
        RemoveLogs();
    }
}

// Whatever bytes the terminal puts in its identifier, the confirmation is a
// 38-byte frame carrying exactly those bytes, and its log line stays one line.
TEST_F(ResponseTest, ConfirmationCarriesTheIdentifierBytesAsTheyCame) {
    const std::string id = "T\r\n<SPC>"; // eight bytes: CR, LF and the text of a token
    SteppedTerminal terminal({AckFrame(id) + AnswerFrame(id, "000")});
    form->EditPort.SetText(terminal.PortText());
    form->Button1Click(&form->Button1);
    ASSERT_TRUE(PumpUntil([&] { return form->Finished; }));
    form->ClientSocket1.Close();
    const std::optional<std::string> received = terminal.ReceivedAfterTheRequest();
    ASSERT_TRUE(received.has_value()) << "the connection did not close";
    const std::string& confirmation = *received;
    ASSERT_EQ(confirmation.size(), 38u);
    const FrameView view(confirmation);
    EXPECT_EQ(view.TerminalId(), id);
    EXPECT_EQ(view.LengthField(), "0000");
    EXPECT_EQ(view.CrcField(), "A5A5");
    const std::string log = LogText();
    // The token's text in the identifier is written so that it reads back as
    // itself: the line is the very bytes that went out.
    const std::size_t at = log.find(" client> <STX>B001T<CR><LF><LT>SPC>");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(ReadOneToOne(log.substr(at + 9, log.find("\r\n", at) - at - 9), true),
              std::optional<std::string>(confirmation));
    EXPECT_EQ(log.find("B001T\r"), std::string::npos);
}

// A huge read is one line cut short in the view, whole in the log; the
// unattended run keeps no view at all.
TEST_F(ResponseTest, HugeReadIsCutInTheViewAndWholeInTheLog) {
    const std::string flood(256 * 1024, '\xFF');
    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "window");
        LoopbackPeer peer([&](LoopbackPeer& p, int fd) {
            p.ReadFrame(fd);
            LoopbackPeer::Write(fd, flood);
            LoopbackPeer::Pause(300);
        });
        form->EditPort.SetText(peer.PortText());
        form->StartedWithArguments = unattended;
        form->RichEdit2.Clear();
        form->Button1Click(&form->Button1);
        ASSERT_TRUE(PumpUntil([&] { return LogText().size() > 6 * flood.size(); }));
        Settle();
        if (unattended) {
            EXPECT_EQ(form->RichEdit2.Count(), 0u);
        } else {
            const std::vector<std::string> received = ReceivedInView();
            ASSERT_GE(received.size(), 1u);
            for (std::size_t i = 0; i < form->RichEdit2.Count(); ++i)
                EXPECT_LE(form->RichEdit2.Line(i).size(), TRichEdit::kMaxLineBytes + 64);
            // The note names how many bytes the line held.
            EXPECT_NE(received[0].find(" bajt\xF9)"), std::string::npos);
        }
        // Every byte reached the log, as notation, one line per read.
        const std::string log = LogText();
        std::size_t tokens = 0;
        for (std::size_t at = log.find("<0xFF>"); at != std::string::npos; at = log.find("<0xFF>", at + 6)) ++tokens;
        EXPECT_EQ(tokens, flood.size());
        RemoveLogs();
    }
}

// Noise of 300 KB between the request and its answer, and an answer whose
// data holds the characters "<FS>R051" before its real code field: every
// log line stays short enough for the report, and the received lines read
// back, joined, as exactly the bytes that came.
TEST_F(ResponseTest, LongNoiseAndTokenTextAreLoggedSoTheyReadBackAsTheBytes) {
    const std::string noise(300 * 1024, '\xFF');
    // clang-format off
    const std::string answer = TerminalFrame(kId, "\x1C" "F<FS>R051\x1CR000\x1C" "F123456");
    // clang-format on
    LoopbackPeer peer([&](LoopbackPeer& p, int fd) {
        p.ReadFrame(fd);
        LoopbackPeer::Write(fd, AckFrame(kId) + noise + answer);
        p.ReadAtLeast(fd, FrameLayout::kOverhead, 1000);
    });
    form->EditPort.SetText(peer.PortText());
    form->Button1Click(&form->Button1);
    ASSERT_TRUE(PumpUntil([&] { return form->Finished; }));
    EXPECT_EQ(form->RespCode, 0);
    Settle();
    const std::string log = LogText();
    std::string received;
    for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = log.substr(at, end - at);
        EXPECT_LT(line.size(), std::size_t{1} << 20) << "a line the report reads";
        const std::size_t kind = line.find(" server> ");
        if (kind == std::string::npos) continue;
        const auto bytes = ReadOneToOne(line.substr(kind + 9), false);
        ASSERT_TRUE(bytes.has_value()) << line.substr(0, 200);
        received += *bytes;
    }
    EXPECT_EQ(received, AckFrame(kId) + noise + answer);
    EXPECT_NE(log.find("<FS>F<LT>FS>R051<FS>R000"), std::string::npos);
}
