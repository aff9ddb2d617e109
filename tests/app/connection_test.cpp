// Connecting, sending and the heartbeat, over real loopback TCP.
#include <chrono>
#include <future>
#include <thread>

#include "app/event_wait.h"
#include "app/log_lines.h"
#include "support/form_fixture.h"
#include "support/loopback_peer.h"
#include "support/slow_to_accept.h"
#include "support/test_clock.h"
#include "system/socket_calls.h"

namespace {

// A port with nothing listening on it.
std::string ClosedPort() {
    LoopbackPeer probe;
    return probe.PortText();
}

// Holds the connection (and keeps any other waiting) until the peer goes.
void Hold(LoopbackPeer& peer, int fd) { peer.ReadAtLeast(fd, 1u << 30, 60000); }

// Under a TestClock, at the next turn of Pripoj's wait after the present
// one: moves the clock by `by`, then runs `then`. Each turn of that wait
// ends by showing "connecting"; cleared, the text tells the next from this.
void AtTheWaitsNextTurn(TestClock& clock, TForm1& form, std::chrono::milliseconds by, std::function<void()> then = {}) {
    clock.AdvanceWhen(
        Application()->Loop(), [&form] { return form.EditVysl.Text() == texts::Connecting(); }, by,
        [&form, then = std::move(then)] {
            form.EditVysl.SetText("");
            if (then) then();
        });
}

// True when a new connection attempt waits at the listener.
bool ConnectionWaiting(LoopbackPeer& peer) { return test_sockets::PollReadable(peer.ListenerFd(), 0) > 0; }

} // namespace

using ConnectionTest = FormTest;

TEST_F(ConnectionTest, AcceptedAttemptConnectsAndDisablesTheAddressFields) {
    LoopbackPeer peer(Hold);
    EXPECT_TRUE(form->Pripoj("127.0.0.1", peer.PortText(), 5.0));
    EXPECT_EQ(form->ConnState, kConnConnected);
    EXPECT_TRUE(form->ClientSocket1.Active());
    EXPECT_EQ(form->EditVysl.Text(), texts::Connected());
    EXPECT_FALSE(form->EditIP.Enabled());
    EXPECT_FALSE(form->EditPort.Enabled());
    EXPECT_FALSE(form->Finished);
}

TEST_F(ConnectionTest, RefusedAttemptShowsTheSystemErrorNumber) {
    EXPECT_FALSE(form->Pripoj("127.0.0.1", ClosedPort(), 5.0));
    EXPECT_EQ(form->EditErr.Text(), std::to_string(ConnectionRefusedError()));
    EXPECT_EQ(form->EditVysl.Text(), texts::ConnectFailed());
    EXPECT_EQ(form->ConnState, kConnFailed);
    EXPECT_TRUE(form->Finished);
    EXPECT_FALSE(form->EditIP.Enabled());
    EXPECT_FALSE(form->EditPort.Enabled());
}

// The limit is "more than": at 5 s the attempt still waits, a millisecond
// later it has failed, on the loops' clock, which only the test moves.
TEST_F(ConnectionTest, AttemptWithoutOutcomeTimesOutAndLeavesTheErrorField) {
    using std::chrono::milliseconds;
    TestClock clock;
    SlowToAccept silent; // never opened: a connect gets no answer
    form->EditErr.SetText("earlier");
    int stateAtTheLimit = -1;
    AtTheWaitsNextTurn(clock, *form, milliseconds(5000), [&] {
        AtTheWaitsNextTurn(clock, *form, milliseconds(1), [&] { stateAtTheLimit = form->ConnState; });
    });
    EXPECT_FALSE(form->Pripoj("127.0.0.1", silent.Peer().PortText(), 5.0));
    EXPECT_EQ(stateAtTheLimit, kConnNone) << "the attempt did not wait out its 5 s";
    EXPECT_EQ(form->ConnState, kConnFailed);
    EXPECT_EQ(form->EditVysl.Text(), texts::ConnectFailed());
    EXPECT_EQ(form->EditErr.Text(), "earlier");
    EXPECT_FALSE(form->Finished);
}

// Each of the program's waits times out after more than its seconds, as
// the loops' clock counts them: the unattended run's 20 s as well.
TEST_F(ConnectionTest, WaitTimesOutOnlyAfterMoreThanItsSeconds) {
    using std::chrono::milliseconds;
    TestClock clock;
    const auto start = LoopNow();
    std::vector<long long> seen; // the time of each turn, in ms since the start
    const WaitEnd end = WaitInEventLoop(
        start, 20.0, [] { return false; },
        [&] {
            seen.push_back(std::chrono::duration_cast<milliseconds>(LoopNow() - start).count());
            if (seen.size() == 1) clock.Advance(milliseconds(20000));
            if (seen.size() == 2) clock.Advance(milliseconds(1));
        });
    EXPECT_EQ(end, WaitEnd::TimedOut);
    EXPECT_EQ(seen, (std::vector<long long>{0, 20000}));
}

TEST_F(ConnectionTest, EmptyAddressFailsAtOnceWith1110) {
    // At once: in the wait's first turn, the clock never moved.
    TestClock clock;
    bool waited = false;
    AtTheWaitsNextTurn(clock, *form, std::chrono::milliseconds(6000), [&] { waited = true; });
    EXPECT_FALSE(form->Pripoj("", "2050", 5.0));
    EXPECT_FALSE(waited);
    EXPECT_EQ(form->EditErr.Text(), "1110");
    EXPECT_EQ(form->ConnState, kConnFailed);
    EXPECT_EQ(form->EditVysl.Text(), texts::ConnectFailed());
}

TEST_F(ConnectionTest, AddressThatIsNotNumericFailsThroughTheErrorEvent) {
    EXPECT_FALSE(form->Pripoj("localhost", "2050", 5.0));
    EXPECT_EQ(form->EditErr.Text(), std::to_string(InvalidArgumentError()));
    EXPECT_TRUE(form->Finished);
}

TEST_F(ConnectionTest, PortTextIsReadAsFarAsItIsANumber) {
    LoopbackPeer peer(Hold);
    EXPECT_TRUE(form->Pripoj("127.0.0.1", "  " + peer.PortText() + "abc", 5.0));
    EXPECT_EQ(form->ClientSocket1.Port, peer.Port());
}

// A port outside 1-65535 is never cut down to one that somebody else may
// listen on: it fails the attempt like an address that is no address.
TEST_F(ConnectionTest, PortOutOfRangeFailsThroughTheErrorEvent) {
    LoopbackPeer peer(Hold);
    for (const std::string& port : {std::to_string(peer.Port() + 65536), std::string("0"), std::string("-1"),
                                    std::string(""), std::string("65536")}) {
        SCOPED_TRACE(port);
        form->Finished = false;
        form->EditErr.SetText("");
        EXPECT_FALSE(form->Pripoj("127.0.0.1", port, 5.0));
        EXPECT_EQ(form->EditErr.Text(), std::to_string(InvalidArgumentError()));
        EXPECT_EQ(form->ConnState, kConnFailed);
        EXPECT_TRUE(form->Finished);
    }
    EXPECT_EQ(peer.Connections(), 0);
}

// The wait's end condition is tested before its clock: whatever the last
// turn handled counts, even when the time was up long before.
TEST_F(ConnectionTest, WaitCountsWhatItsLastTurnHandled) {
    bool done = false;
    After(0, [&] { done = true; });
    const auto longAgo = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    EXPECT_EQ(WaitInEventLoop(longAgo, 1.0, [&] { return done; }), WaitEnd::Done);
    EXPECT_EQ(WaitInEventLoop(longAgo, 1.0, [] { return false; }), WaitEnd::TimedOut);
}

TEST_F(ConnectionTest, AttemptThatCannotStartEndsTheCommandWithAMessage) {
    // The local stack refuses a TCP connect to the broadcast address at once.
    form->EditIP.SetText("255.255.255.255");
    form->ButtonZas.Click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("on API 'connect'"), std::string::npos) << errors[0];
    EXPECT_EQ(form->ConnState, kConnNone);
    EXPECT_EQ(form->EditVysl.Text(), "");
    EXPECT_TRUE(form->EditIP.Enabled());
    EXPECT_TRUE(form->EditPort.Enabled());
    EXPECT_EQ(LogText(), "");
}

TEST_F(ConnectionTest, SendConvertsTheNotationAndLogsItAsTyped) {
    LoopbackPeer peer([](LoopbackPeer& p, int fd) { p.ReadAtLeast(fd, 60); });
    form->EditPort.SetText(peer.PortText());
    const std::string typed = form->EditZas.Text(); // the initial payment request
    form->ButtonZas.Click();
    ASSERT_TRUE(peer.WaitReceived(60));
    const std::string wire = peer.Received();
    ASSERT_EQ(wire.size(), 60u);
    EXPECT_EQ(wire.front(), '\x02');
    EXPECT_EQ(wire.back(), '\x03');
    EXPECT_EQ(FrameView(wire).TerminalId(), std::string(8, ' '));
    EXPECT_NE(wire.find("\x1C"
                        "B1500\x1C"
                        "T00\x1C"
                        "S0123456789\x03"),
              std::string::npos);
    EXPECT_NE(LogText().find(" client> " + typed + "\r\n"), std::string::npos);
    EXPECT_EQ(form->EditVysl.Text(), texts::SendDone());
}

// A control byte typed raw into the send text goes out as typed, and its
// log line still holds no control byte: one line, in the log's notation.
TEST_F(ConnectionTest, ARawControlByteInTheSendTextIsLoggedAsAToken) {
    LoopbackPeer peer([](LoopbackPeer& p, int fd) { p.ReadAtLeast(fd, 6); });
    form->EditPort.SetText(peer.PortText());
    form->EditZas.SetText("<STX>a\x0B"
                          "b\x1E"
                          "c<ETX>");
    form->ButtonZas.Click();
    ASSERT_TRUE(peer.WaitReceived(6));
    EXPECT_EQ(peer.Received(), "\x02"
                               "a\x0B"
                               "b\x1E"
                               "c\x03");
    EXPECT_NE(LogText().find(" client> <STX>a<0x0B>b<0x1E>c<ETX>\r\n"), std::string::npos) << LogText();
}

TEST_F(ConnectionTest, SendOnAnOpenConnectionDoesNotConnectAgain) {
    LoopbackPeer peer([](LoopbackPeer& p, int fd) { p.ReadAtLeast(fd, 6); });
    ASSERT_TRUE(form->Pripoj("127.0.0.1", peer.PortText(), 5.0));
    form->ConnState = 7; // a marker an attempt would reset
    form->EditZas.SetText("abc");
    form->ButtonZasClick(&form->ButtonZas);
    form->EditZas.SetText("<FS>x<sp>");
    form->ButtonZasClick(&form->ButtonZas);
    ASSERT_TRUE(peer.WaitReceived(6));
    EXPECT_EQ(peer.Received(), "abc\x1Cx ");
    EXPECT_EQ(form->ConnState, 7);
    EXPECT_EQ(peer.Connections(), 1);
}

TEST_F(ConnectionTest, HeartbeatPutsExactlyTwoBytesOnTheWireAndLogsNothing) {
    std::promise<std::string> read;
    std::future<std::string> wire = read.get_future();
    // Everything up to the end of the stream.
    LoopbackPeer peer([&](LoopbackPeer& p, int fd) { read.set_value(p.ReadAtLeast(fd, 1u << 30, 60000)); });
    form->EditPort.SetText(peer.PortText());
    form->ButtonHB.Click();
    ASSERT_TRUE(peer.WaitReceived(2, 10000));
    Settle();
    form->ClientSocket1.Close();
    ASSERT_EQ(wire.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(wire.get(), std::string("\xFF\xFF", 2));
    EXPECT_EQ(form->EditVysl.Text(), texts::SendDone());
    EXPECT_EQ(LogText(), "");
}

TEST_F(ConnectionTest, CloseAndOpenChangeNothingWhenThereIsNothingToDo) {
    // Close with no connection: no state, text or field changes.
    form->ButtonClose.Click();
    EXPECT_EQ(form->EditVysl.Text(), texts::NotConnected());
    EXPECT_EQ(form->ConnState, kConnNone);

    LoopbackPeer peer(Hold);
    form->EditPort.SetText(peer.PortText());
    form->ButtonOpen.Click();
    ASSERT_TRUE(form->ClientSocket1.Active());
    form->EditVysl.SetText("marker");
    form->ButtonOpen.Click(); // already open
    EXPECT_EQ(form->EditVysl.Text(), "marker");
    ASSERT_TRUE(PumpUntil([&] { return peer.Connections() == 1; }));
    Settle();
    EXPECT_FALSE(ConnectionWaiting(peer)); // the first is held: a second would wait

    form->ButtonClose.Click();
    EXPECT_FALSE(form->ClientSocket1.Active());
    EXPECT_EQ(form->ConnState, kConnConnected);
    EXPECT_EQ(form->EditVysl.Text(), "marker");
}

TEST_F(ConnectionTest, CloseWhileAnAttemptIsPendingLetsItGoOn) {
    using std::chrono::milliseconds;
    TestClock clock;
    SlowToAccept silent; // never opened: a connect gets no answer
    bool closedDuringWait = false;
    After(50, [&] {
        form->ButtonClose.Click();
        closedDuringWait = true;
    });
    int stateAfterTheClose = -1;
    AtTheWaitsNextTurn(clock, *form, milliseconds(50), [&] {
        AtTheWaitsNextTurn(clock, *form, milliseconds(251), [&] { stateAfterTheClose = form->ConnState; });
    });
    EXPECT_FALSE(form->Pripoj("127.0.0.1", silent.Peer().PortText(), 0.3));
    EXPECT_TRUE(closedDuringWait);
    EXPECT_EQ(stateAfterTheClose, kConnNone) << "the close ended the wait";
    EXPECT_EQ(form->ConnState, kConnFailed);
}

TEST_F(ConnectionTest, ClickDuringAWaitRunsInsideIt) {
    TestClock clock;
    SlowToAccept silent; // never opened: a connect gets no answer
    std::vector<std::string> order;
    After(50, [&] {
        form->EditCena.SetText("clicked");
        order.push_back("click");
    });
    AtTheWaitsNextTurn(clock, *form, std::chrono::milliseconds(50), [&] {
        order.push_back("50 ms");
        AtTheWaitsNextTurn(clock, *form, std::chrono::milliseconds(351));
    });
    form->Pripoj("127.0.0.1", silent.Peer().PortText(), 0.4);
    order.push_back("wait over");
    EXPECT_EQ(order, (std::vector<std::string>{"50 ms", "click", "wait over"}));
}

TEST_F(ConnectionTest, NestedAttemptDecidesTheOuterWait) {
    SlowToAccept silent; // never opened: a connect gets no answer
    LoopbackPeer peer(Hold);
    bool innerResult = false;
    After(50, [&] { innerResult = form->Pripoj("127.0.0.1", peer.PortText(), 5.0); });
    // Had the outer wait run out its time instead, it would have failed.
    const bool outer = form->Pripoj("127.0.0.1", silent.Peer().PortText(), 5.0);
    EXPECT_TRUE(innerResult);
    EXPECT_TRUE(outer);
    EXPECT_EQ(form->ConnState, kConnConnected);
}

TEST_F(ConnectionTest, BytesBeyondWhatTheSocketTakesAtOnceAllArrive) {
    // The peer starts reading only once the whole text has been handed to
    // the socket, so most of it has to wait its turn.
    const std::size_t size = 8u << 20;
    std::promise<void> handedOver;
    std::shared_future<void> handed = handedOver.get_future().share();
    LoopbackPeer peer([size, handed](LoopbackPeer& p, int fd) {
        handed.wait_for(std::chrono::seconds(30));
        p.ReadAtLeast(fd, size, 120000);
    });
    ASSERT_TRUE(form->Pripoj("127.0.0.1", peer.PortText(), 5.0));
    std::string big(size, '\0');
    for (std::size_t i = 0; i < size; ++i) big[i] = static_cast<char>('a' + i % 26);
    form->ClientSocket1.Socket.SendText(big);
    handedOver.set_value();
    // However slowly it goes: only a stall of seconds with nothing arriving ends the wait.
    std::size_t arrived = 0;
    for (auto progress = std::chrono::steady_clock::now();
         arrived < size && std::chrono::steady_clock::now() - progress < std::chrono::seconds(10);) {
        Application()->ProcessMessagesWaiting(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
        const std::size_t now = peer.ReceivedSize();
        if (now != arrived) progress = std::chrono::steady_clock::now();
        arrived = now;
    }
    EXPECT_EQ(arrived, size);
    EXPECT_TRUE(peer.Received() == big);
}

TEST_F(ConnectionTest, OrderlyCloseByThePeerEndsTheConnectionQuietly) {
    LoopbackPeer peer([](LoopbackPeer&, int) {});
    ASSERT_TRUE(form->Pripoj("127.0.0.1", peer.PortText(), 5.0));
    form->EditVysl.SetText("marker");
    EXPECT_TRUE(PumpUntil([&] { return !form->ClientSocket1.Active(); }));
    EXPECT_EQ(form->ConnState, kConnConnected);
    EXPECT_EQ(form->EditVysl.Text(), "marker");
    EXPECT_EQ(form->EditErr.Text(), "");
    EXPECT_FALSE(form->Finished);
}

TEST_F(ConnectionTest, FailedSendRaisesTheErrorInsideTheCallAndLogsItAsUnsent) {
    LoopbackPeer peer;
    ASSERT_TRUE(form->Pripoj("127.0.0.1", peer.PortText(), 5.0));
    // Once the client has seen its connection come up, the terminal resets
    // it: on 127.0.0.1 the reset has reached the client's socket when the
    // close returns. No events run meanwhile, so the send is the first to see it.
    ASSERT_TRUE(peer.Accept(10000));
    test_sockets::ResetOnClose(peer.AcceptedFd());
    peer.CloseAccepted();
    form->EditZas.SetText("abc");
    form->ButtonZasClick(&form->ButtonZas);
    EXPECT_EQ(form->ConnState, kConnFailed);
    EXPECT_TRUE(form->Finished);
    EXPECT_TRUE(IsConnectionReset(std::stoi(form->EditErr.Text())) ||
                form->EditErr.Text() == std::to_string(BrokenPipeError()))
        << form->EditErr.Text();
    EXPECT_FALSE(form->ClientSocket1.Active());
    EXPECT_EQ(form->EditVysl.Text(), texts::SendDone());
    // The log says what the system did with the frame: it did not take it.
    const std::string log = LogText();
    const std::string code = form->EditErr.Text();
    EXPECT_NE(log.find(" unsent> [" + code + " " + OutsideText(SystemErrorText(std::stoi(code))) + "] abc\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(" client> "), std::string::npos) << log;
    // And the traffic view, after the time: "» neodesláno: abc".
    ASSERT_EQ(form->RichEdit2.Count(), 1u);
    EXPECT_EQ(form->RichEdit2.Line(0).substr(12), " \xBB neodesl\xE1no: abc");
}
