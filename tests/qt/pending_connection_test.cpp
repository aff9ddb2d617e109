// A send command waits for its connection while the window stays usable: a
// second command clicked meanwhile sends nothing and says so, and closing
// the window gives the attempt up. One connection carries one request. The
// same holds in the quiet time after the connection came up, in which what
// the terminal writes on accept arrives before the request.
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

#include <fstream>
#include <sstream>

#include "app/status_texts.h"
#include "protocol/frame.h"
#include "support/frames.h"
#include "support/handover.h"
#include "support/slow_to_accept.h"
#include "tests/qt/window_fixture.h"

namespace {

using WindowPendingConnection = WindowTest;

} // namespace

TEST_F(WindowPendingConnection, ASecondCommandWhileOneWaitsSendsNothingAndSaysSo) {
    ScopedWorkDir dir;
    SlowToAccept terminal;
    ShowConnectingTo(terminal.Peer().Port());

    std::string shownAfterClick, shownLater, sendFieldBefore, sendFieldAfter;
    QTimer::singleShot(200, [&] {
        sendFieldBefore = form->EditZas.Text();
        Find<QPushButton>("ButtonRefund")->click();
        shownAfterClick = form->EditVysl.Text();
        sendFieldAfter = form->EditZas.Text();
        QTimer::singleShot(200, [&] {
            Find<QPushButton>("ButtonHB")->click();
            shownLater = form->EditVysl.Text();
            terminal.Open();
        });
    });
    Find<QPushButton>("Button1")->click(); // returns once the payment went out

    EXPECT_EQ(shownAfterClick, texts::WaitingForConnection());
    EXPECT_EQ(shownLater, texts::WaitingForConnection());
    EXPECT_EQ(sendFieldAfter, sendFieldBefore); // the refused command touched nothing
    ASSERT_TRUE(terminal.Peer().Accept(3000)) << "the payment's connection never came";
    const std::string frame = terminal.Peer().ReadAcceptedFrame();
    const std::string data(FrameView(frame).Data());
    EXPECT_NE(data.find("\x1CT00"), std::string::npos) << data; // the payment, not the refund
    EXPECT_EQ(terminal.Peer().ReadAtLeast(terminal.Peer().AcceptedFd(), 1, 300), "") << "a second frame went out";
    EXPECT_EQ(form->EditVysl.Text(), texts::WaitingForAnswer(0));
}

TEST_F(WindowPendingConnection, ClosingTheWindowWhileACommandWaitsSendsNothing) {
    ScopedWorkDir dir;
    SlowToAccept terminal;
    ShowConnectingTo(terminal.Peer().Port());

    // The window closes while the payment waits; then the terminal makes room.
    QTimer::singleShot(200, [&] {
        window->close();
        QTimer::singleShot(100, [&] { terminal.Open(); });
    });
    Find<QPushButton>("Button1")->click(); // the wait ends with the window
    EXPECT_FALSE(window->isVisible());
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(form->ClientSocket1.Active());

    // Nothing comes, not even a connection: the attempt was given up.
    EXPECT_FALSE(terminal.Peer().Accept(2500)) << "the attempt went on after the window was closed";
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(dir.LogFiles().empty());
}

// The terminal writes the approval OLD001 of an earlier, unconfirmed
// transaction as it accepts (at once, or a little later), then declines the
// payment: the window shows the leftover and the decline, and confirms nothing.
TEST_F(WindowPendingConnection, ALeftoverApprovalOnAcceptIsShownButTheDeclineDecides) {
    const std::string leftover = AnswerFrame("TERM0001", "000", "OLD001", true);
    for (const int pauseMs : {0, 50}) {
        SCOPED_TRACE(pauseMs);
        ScopedWorkDir dir;
        Handover read;
        LoopbackPeer peer([&](LoopbackPeer& p, int fd) {
            LoopbackPeer::Pause(pauseMs);
            LoopbackPeer::Write(fd, leftover);
            std::string afterTheAnswer;
            if (!p.ReadFrame(fd).empty()) {
                LoopbackPeer::Write(fd, AckFrame("TERM0001") + AnswerFrame("TERM0001", "051"));
                afterTheAnswer = p.ReadAtLeast(fd, 1, 500);
            }
            read.Give({afterTheAnswer});
        });
        ShowConnectingTo(peer.Port());
        form->EditF.SetText("");
        form->Finished = false;
        form->RichEdit2.Clear();

        Find<QPushButton>("Button1")->click();
        ASSERT_TRUE(PumpUntil([&] { return form->Finished; })) << "no final answer was handled";
        PumpFor(std::chrono::milliseconds(600)); // the peer's last read ends

        EXPECT_EQ(form->EditErr.Text(), "51");
        EXPECT_NE(form->EditF.Text(), "OLD001");
        EXPECT_EQ(form->EditVysl.Text(), texts::TransactionFailed());
        const std::vector<std::string> script = read.Take();
        ASSERT_EQ(script.size(), 1u);
        EXPECT_EQ(script[0], "") << "something was confirmed";
        EXPECT_EQ(peer.Connections(), 1);
        const std::string received = peer.Received();
        EXPECT_EQ(received.find('\x03'), received.size() - 1) << "more than the one request went out";
        // The leftover was shown as it came, before anything else.
        ASSERT_GT(form->RichEdit2.Count(), 0u);
        const auto first = ReadTrafficLine(form->RichEdit2.Line(0));
        ASSERT_TRUE(first) << form->RichEdit2.Line(0);
        EXPECT_FALSE(first->sent);
        EXPECT_EQ(first->text, form->Konvert(leftover));
    }
}

// Once connected, the command is still waiting (its quiet time): a second
// command sends nothing, and closing the window sends nothing at all.
TEST_F(WindowPendingConnection, TheQuietTimeAfterConnectingIsPartOfTheWait) {
    for (const bool close : {false, true}) { // closing last: the form is done with then
        SCOPED_TRACE(close ? "window closed" : "second command");
        ScopedWorkDir dir;
        LoopbackPeer peer([&](LoopbackPeer& p, int fd) { p.ReadAtLeast(fd, 1, 1500); });
        ShowConnectingTo(peer.Port());

        // Acts once the connection is up and the command has not sent yet.
        bool acted = false;
        std::string shownAfterClick;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (acted || form->EditVysl.Text() != texts::Connected()) return;
            acted = true;
            poll.stop();
            if (close) {
                window->close();
            } else {
                Find<QPushButton>("ButtonHB")->click();
                shownAfterClick = form->EditVysl.Text();
            }
        });
        poll.start();
        Find<QPushButton>("Button1")->click();
        poll.stop();
        ASSERT_TRUE(acted) << "the command sent without a wait after connecting";
        PumpFor(std::chrono::milliseconds(300));
        if (close) {
            EXPECT_FALSE(form->ClientSocket1.Active());
            EXPECT_EQ(peer.Received(), "") << "a frame went out after the window was closed";
            // The log may say the first command's payment was given up, and nothing was sent.
            for (const auto& path : dir.LogFiles()) {
                std::ifstream in(path, std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                EXPECT_EQ(text.str().find("client> "), std::string::npos) << text.str();
            }
        } else {
            EXPECT_EQ(shownAfterClick, texts::WaitingForConnection());
            ASSERT_TRUE(peer.WaitReceived(1));
            const std::string received = peer.Received();
            EXPECT_EQ(received.front(), '\x02') << "the heartbeat went out first";
            EXPECT_EQ(received.find('\xFF'), std::string::npos) << "the heartbeat went out too";
        }
    }
}
