// A send command waits for its connection while the window stays usable: a
// second command clicked meanwhile sends nothing and says so, and closing
// the window gives the attempt up. One connection carries one request.
#include <QPushButton>
#include <QTimer>

#include "app/status_texts.h"
#include "protocol/frame.h"
#include "support/slow_to_accept.h"
#include "tests/window/window_fixture.h"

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
    EXPECT_EQ(form->EditVysl.Text(), texts::SendDone());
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
