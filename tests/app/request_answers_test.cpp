// An answer belongs to the request it follows: what a terminal writes before
// the request has gone out on the connection is shown and logged, never
// judged; and once an approval's confirmation has gone out, nothing that
// the connection does afterwards changes the outcome.
#include <future>
#include <optional>

#include "support/form_fixture.h"
#include "support/frames.h"
#include "support/loopback_peer.h"
#include "support/stepped_terminal.h"

namespace {

const std::string kId = "TERM0001";

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void ResetOnClose(int fd) {
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
}

using RequestAnswersTest = FormTest;

} // namespace

// The terminal writes the final approval of an earlier, unconfirmed
// transaction the moment it accepts, and then declines the real request.
// The leftover arrives while the payment still waits for its connection.
TEST_F(RequestAnswersTest, ALeftoverApprovalBeforeTheRequestIsNeverJudged) {
    const std::string leftover = AnswerFrame("OLDTERM1", "000", "OLD999", true);
    for (const bool unattended : {true, false}) {
        SCOPED_TRACE(unattended ? "unattended" : "window");
        LoopbackPeer peer;
        form->EditPort.SetText(peer.PortText());
        form->StartedWithArguments = unattended;
        form->Finished = false;
        form->RespCode = 400;
        form->EditF.SetText("keep");
        form->TermId.clear();
        // Runs in the connection wait's first turn: the leftover is there
        // before the client has handled its connection.
        After(0, [&] {
            ASSERT_TRUE(peer.Accept());
            peer.Send(leftover);
            usleep(50 * 1000);
        });
        form->Button1Click(&form->Button1);
        EXPECT_FALSE(form->Finished) << "the leftover was judged";

        const std::string request = peer.ReadAcceptedFrame();
        ASSERT_TRUE(FrameView(request).HoldsHeader());
        EXPECT_NE(std::string(FrameView(request).Data())
                      .find("\x1C"
                            "B1500"),
                  std::string::npos);
        peer.Send(AckFrame(kId) + AnswerFrame(kId, "051"));
        ASSERT_TRUE(PumpUntil([&] { return form->Finished; }));
        Settle();

        EXPECT_EQ(form->Answers.Decision(), TransactionDecision::Declined);
        EXPECT_EQ(form->RespCode, 51);
        EXPECT_EQ(form->EditErr.Text(), "51");
        EXPECT_EQ(form->EditVysl.Text(), texts::TransactionFailed());
        // The window clears the last answer's code as the request goes out.
        EXPECT_EQ(form->EditF.Text(), unattended ? "keep" : "");
        EXPECT_EQ(form->TermId, kId);
        // One request on the wire, and no confirmation after it, up to the end of the stream.
        form->ClientSocket1.Close();
        EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 1, 10000), "");
        EXPECT_EQ(peer.Received(), request);
        const std::string log = LogText();
        EXPECT_EQ(Count(log, " client> "), 1u) << log;
        EXPECT_NE(log.find(" server> " + Konvert(leftover) + "\r\n"), std::string::npos) << log;
        RemoveLogs();
    }
}

// The same leftover written by a terminal on its own, the moment it accepts,
// with nothing holding either side: it arrives just after the connection
// came up, and still before the request.
TEST_F(RequestAnswersTest, ALeftoverApprovalRightAfterAcceptIsNeverJudged) {
    const std::string leftover = AnswerFrame("OLDTERM1", "000", "OLD999", true);
    for (const bool unattended : {true, false}) {
        SCOPED_TRACE(unattended ? "unattended" : "window");
        SteppedTerminal terminal({AckFrame(kId) + AnswerFrame(kId, "051")}, leftover);
        form->EditPort.SetText(terminal.PortText());
        form->StartedWithArguments = unattended;
        form->Finished = false;
        form->RespCode = 400;
        form->EditF.SetText("keep");

        form->Button1Click(&form->Button1);
        ASSERT_TRUE(PumpUntil([&] { return form->Finished; }));
        Settle();

        EXPECT_EQ(form->Answers.Decision(), TransactionDecision::Declined);
        EXPECT_EQ(form->RespCode, 51);
        // The window clears the last answer's code as the request goes out.
        EXPECT_EQ(form->EditF.Text(), unattended ? "keep" : "");
        form->ClientSocket1.Close();
        EXPECT_EQ(terminal.ReceivedAfterTheRequest(), std::optional<std::string>("")) << "something was confirmed";
        const std::string log = LogText();
        EXPECT_EQ(Count(log, " client> "), 1u) << log;
        EXPECT_NE(log.find(" server> " + Konvert(leftover) + "\r\n"), std::string::npos) << log;
        RemoveLogs();
    }
}

// The terminal resets the connection right after it has read the
// confirmation: the approval stays a success, whenever the reset is seen.
TEST_F(RequestAnswersTest, AResetAfterTheConfirmationChangesNothing) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Handed over by the peer's thread before its reset, which the form then sees.
        std::promise<std::size_t> confirmed;
        std::future<std::size_t> confirmation = confirmed.get_future();
        LoopbackPeer peer([&](LoopbackPeer& p, int fd) {
            p.ReadFrame(fd);
            LoopbackPeer::Write(fd, AckFrame(kId) + AnswerFrame(kId, "000", "AUTH42", true));
            confirmed.set_value(p.ReadAtLeast(fd, FrameLayout::kOverhead, 10000).size());
            ResetOnClose(fd);
        });
        form->EditPort.SetText(peer.PortText());
        form->Finished = false;
        form->Button1Click(&form->Button1);
        ASSERT_TRUE(PumpUntil([&] { return form->ConnState == kConnFailed; }));
        Settle();
        ASSERT_EQ(confirmation.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(confirmation.get(), FrameLayout::kOverhead);
        EXPECT_EQ(form->Answers.Decision(), TransactionDecision::Approved);
        EXPECT_EQ(form->EditVysl.Text(), texts::TransactionOk());
        EXPECT_EQ(form->EditF.Text(), "AUTH42");
    }
}

// The terminal approves and resets before the confirmation is sent: the
// confirmation's send fails, the log says it was not sent, and the outcome
// is no success.
TEST_F(RequestAnswersTest, AConfirmationThatCouldNotBeSentIsLoggedAsUnsent) {
    LoopbackPeer peer;
    form->EditPort.SetText(peer.PortText());
    form->StartedWithArguments = true;
    After(0, [&] { ASSERT_TRUE(peer.Accept()); });
    form->Button1Click(&form->Button1);
    ASSERT_FALSE(peer.ReadAcceptedFrame().empty());
    peer.Send(AckFrame(kId) + AnswerFrame(kId, "000", "AUTH42", true));
    ResetOnClose(peer.AcceptedFd());
    peer.CloseAccepted();
    usleep(150 * 1000); // the answer and the reset meet in one receive
    ASSERT_TRUE(PumpUntil([&] { return form->Finished; }));
    Settle();

    EXPECT_EQ(form->Answers.Decision(), TransactionDecision::ConfirmationUnsent);
    const std::string log = LogText();
    EXPECT_EQ(Count(log, " client> "), 1u) << log; // the request only
    const std::size_t unsent = log.find(" unsent> [");
    ASSERT_NE(unsent, std::string::npos) << log;
    const std::string line = log.substr(unsent, log.find("\r\n", unsent) - unsent);
    EXPECT_NE(line.find("] <STX>B001" + kId), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 9), "A5A5<ETX>") << line;
}
