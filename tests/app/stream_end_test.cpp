// The end of the stream that arrives together with an answer: the answer is
// judged on its own connection first, and the end is reported after it.

#include <chrono>
#include <thread>

#include "support/form_fixture.h"
#include "support/frames.h"
#include "support/loopback_peer.h"
#include "system/socket_calls.h"

namespace {

const std::string kId = "TERM0001";

// True when somebody is knocking on the listener: a new connection attempt.
bool ConnectionWaiting(LoopbackPeer& peer) { return test_sockets::PollReadable(peer.ListenerFd(), 0) > 0; }

class StreamEndTest : public FormTest {
protected:
    // Sends the payment on a connection the test thread takes, and leaves the
    // client's events unprocessed until the peer has written everything, so
    // the answer and the end of the stream meet in one receive.
    void PayAndAnswer(LoopbackPeer& peer, const std::string& answer, const std::function<void(int)>& after) {
        form->EditPort.SetText(peer.PortText());
        After(0, [&] { ASSERT_TRUE(peer.Accept()); });
        form->Button1Click(&form->Button1);
        ASSERT_FALSE(peer.ReadAcceptedFrame().empty());
        peer.Send(answer);
        after(peer.AcceptedFd());
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
};

} // namespace

// A terminal that half-closes after its approval still reads the
// confirmation on that connection; whether it goes on reading or not, the
// confirmation never goes out on a new connection.
TEST_F(StreamEndTest, ApprovalThenHalfCloseIsConfirmedOnTheSameConnection) {
    for (const bool keepsListening : {true, false}) {
        SCOPED_TRACE(keepsListening ? "terminal keeps listening" : "terminal stops listening");
        LoopbackPeer peer;
        form->Finished = false;
        PayAndAnswer(peer, AckFrame(kId) + AnswerFrame(kId, "000", "AUTH42", true), [&](int fd) {
            ShutDownSending(fd);
            if (!keepsListening) peer.CloseAccepted();
        });
        ASSERT_TRUE(PumpUntil([&] { return form->Finished; }));
        EXPECT_EQ(form->RespCode, 0);
        EXPECT_EQ(form->EditF.Text(), "AUTH42");
        EXPECT_EQ(form->ConnState, kConnConnected);
        EXPECT_EQ(form->EditVysl.Text(), texts::TransactionOk());
        if (keepsListening) {
            const std::string confirmation = peer.ReadAcceptedFrame();
            ASSERT_EQ(confirmation.size(), 38u);
            EXPECT_EQ(FrameView(confirmation).TerminalId(), kId);
        }
        // The close is reported after the answer, and no new attempt is made.
        EXPECT_TRUE(PumpUntil([&] { return !form->ClientSocket1.Active(); }));
        Settle();
        EXPECT_FALSE(ConnectionWaiting(peer));
        EXPECT_EQ(form->ConnState, kConnConnected);
    }
}

// An answer and a reset in one receive: the answer is judged first, then the
// error event runs with the reset's code. A reset adds no read of its own.
TEST_F(StreamEndTest, AnswerThenResetIsJudgedBeforeTheError) {
    struct Row {
        const char* name;
        std::string answer;
        std::int32_t code;
        std::string editF;
        const std::string& shown; // the status line
        // A decline's handler sends nothing, so the reset's error event runs
        // after it and its code is what the field shows. An approval's
        // confirmation meets the reset inside its own send, within the
        // handler, which then writes the response code last; a confirmation
        // that did not go out makes no success.
        bool errorCodeShown;
    };
    const std::vector<Row> rows = {
        {"decline", AnswerFrame(kId, "051"), 51, "", texts::TransactionFailed(), true},
        // Not confirmed, the approval is in doubt, its code ready for "Reverse".
        {"approvalWhoseConfirmationMeetsTheReset", AnswerFrame(kId, "000", "AUTH42", true), 0, "AUTH42",
         texts::TransactionInDoubt(), false},
    };
    form->ReverseUnconfirmed = false; // the reversal has tests of its own
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LoopbackPeer peer;
        form->Finished = false;
        form->EditF.SetText("keep");
        form->EditErr.SetText("");
        form->RichEdit2.Clear();
        PayAndAnswer(peer, AckFrame(kId) + r.answer, [&](int fd) {
            test_sockets::ResetOnClose(fd);
            peer.CloseAccepted();
        });
        ASSERT_TRUE(PumpUntil([&] { return form->ConnState == kConnFailed; }));
        Settle();
        EXPECT_EQ(form->RespCode, r.code);
        EXPECT_EQ(form->EditF.Text(), r.editF);
        EXPECT_EQ(form->EditVysl.Text(), r.shown);
        EXPECT_NE(form->Answers.Decision(), TransactionDecision::Approved);
        EXPECT_TRUE(form->Finished);
        if (r.errorCodeShown) {
            EXPECT_TRUE(IsConnectionReset(std::stoi(form->EditErr.Text())) ||
                        form->EditErr.Text() == std::to_string(BrokenPipeError()))
                << form->EditErr.Text();
        } else {
            EXPECT_EQ(form->EditErr.Text(), "0");
        }
        EXPECT_FALSE(form->ClientSocket1.Active());
        EXPECT_FALSE(ConnectionWaiting(peer)); // a confirmation never opens a new connection
        // The one read's two frames; the reset added nothing.
        EXPECT_EQ(ReceivedInView(), (std::vector<std::string>{Konvert(AckFrame(kId)), Konvert(r.answer)}));
    }
}

TEST_F(StreamEndTest, ResetAloneIsTheErrorEventOnly) {
    LoopbackPeer peer;
    PayAndAnswer(peer, AckFrame(kId), [](int) {});
    ASSERT_TRUE(PumpUntil([&] { return ReceivedInView().size() == 1; }));
    test_sockets::ResetOnClose(peer.AcceptedFd());
    peer.CloseAccepted();
    ASSERT_TRUE(PumpUntil([&] { return form->ConnState == kConnFailed; }));
    Settle();
    EXPECT_TRUE(IsConnectionReset(std::stoi(form->EditErr.Text()))) << form->EditErr.Text();
    EXPECT_EQ(ReceivedInView().size(), 1u);
    const std::string log = LogText();
    EXPECT_EQ(log.find(" server> \r\n"), std::string::npos) << log;
}
