// The client socket's states (none, attempt pending, open) and the events
// each way out of them raises, against a listener on 127.0.0.1 and on the
// event loop of the unattended run: the poll loop, or on Windows the
// message loop.
#include "components/client_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/application.h"
#include "components/unattended_loop.h"
#include "support/loop_turns.h"
#include "support/loopback_peer.h"
#include "support/slow_to_accept.h"

namespace {

// What the handlers saw, in order: "connect", "read <bytes>", "error <kind> <code>".
struct Events {
    std::vector<std::string> seen;
    std::vector<int> errorCodes; // of the error events, as raised
    // The code an error handler leaves for the component (0: handled).
    bool clearErrors = true;
};

std::string KindName(TErrorEvent kind) {
    switch (kind) {
    case TErrorEvent::eeGeneral: return "general";
    case TErrorEvent::eeSend: return "send";
    case TErrorEvent::eeReceive: return "receive";
    case TErrorEvent::eeConnect: return "connect";
    case TErrorEvent::eeDisconnect: return "disconnect";
    case TErrorEvent::eeAccept: return "accept";
    case TErrorEvent::eeLookup: return "lookup";
    }
    return "?";
}

std::string ErrorSeen(TErrorEvent kind, int code) { return "error " + KindName(kind) + " " + std::to_string(code); }

// A port with nothing listening on it.
int ClosedPort() {
    LoopbackPeer probe;
    return probe.Port();
}

class ClientSocketTest : public testing::Test {
protected:
    static void SetUpTestSuite() { app_ = new TApplication(CreateUnattendedLoop()); }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }

    void SetUp() override {
        Application()->SetExceptionHandlerForTesting([this](const std::string& text) { raised.push_back(text); });
        socket = std::make_unique<TClientSocket>("ClientSocket1");
        socket->Address = "127.0.0.1";
        socket->OnConnect = [this](TObject*, TCustomWinSocket*) {
            events.seen.push_back(std::string("connect") + (socket->Active() ? "" : " while not active"));
        };
        socket->OnRead = [this](TObject*, TCustomWinSocket* s) { events.seen.push_back("read " + s->ReceiveText()); };
        socket->OnError = [this](TObject*, TCustomWinSocket*, TErrorEvent kind, int& code) {
            events.seen.push_back(ErrorSeen(kind, code) + (socket->Active() ? " while active" : ""));
            events.errorCodes.push_back(code);
            if (events.clearErrors) code = 0;
        };
    }

    void TearDown() override {
        socket.reset();
        // Steps queued for the socket just destroyed run, and do nothing.
        Application()->ProcessMessages();
        Application()->SetExceptionHandlerForTesting({});
    }

    // Runs the event loop until pred holds or the time is up (by default a
    // guard against a hang only).
    static bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            Application()->ProcessMessagesWaiting(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
        }
        return true;
    }
    static void Pump(int ms) {
        PumpUntil([] { return false; }, ms);
    }
    // Before a check that nothing (more) happened: the loop has looked at
    // everything that was due by now, and run what that queued.
    static void Settle() {
        LoopTurns turns;
        ASSERT_TRUE(turns.Run()) << "the loop did not turn";
    }
    bool PumpUntilSeen(std::size_t count, int timeoutMs = 10000) {
        return PumpUntil([&] { return events.seen.size() >= count; }, timeoutMs);
    }

    // Opens a connection to the peer and takes it there.
    void Connect(LoopbackPeer& peer) {
        socket->Port = peer.Port();
        socket->Open();
        ASSERT_TRUE(PumpUntil([&] { return socket->Active(); }));
        ASSERT_TRUE(peer.Accept());
        ASSERT_EQ(events.seen, std::vector<std::string>{"connect"});
    }

    static TApplication* app_;
    Events events;
    std::vector<std::string> raised;
    std::unique_ptr<TClientSocket> socket;
};

TApplication* ClientSocketTest::app_ = nullptr;

} // namespace

TEST_F(ClientSocketTest, AnAttemptIsPendingUntilTheConnectEventOpensIt) {
    LoopbackPeer peer;
    socket->Port = peer.Port();
    socket->Open();
    // The outcome is an event of the loop, never a part of the call.
    EXPECT_FALSE(socket->Active());
    EXPECT_TRUE(events.seen.empty());
    ASSERT_TRUE(PumpUntilSeen(1));
    EXPECT_EQ(events.seen, std::vector<std::string>{"connect"});
    EXPECT_TRUE(socket->Active());
    ASSERT_TRUE(peer.Accept());

    // Open on an open connection keeps it: no second connection, no event.
    socket->Open();
    Settle();
    EXPECT_TRUE(socket->Active());
    EXPECT_FALSE(peer.Accept(0)) << "a second connection";
    EXPECT_EQ(events.seen, std::vector<std::string>{"connect"});
}

TEST_F(ClientSocketTest, ARefusedConnectIsTheConnectErrorEvent) {
    socket->Port = ClosedPort();
    socket->Open();
    EXPECT_TRUE(events.seen.empty());
    ASSERT_TRUE(PumpUntilSeen(1));
    Settle();
    EXPECT_EQ(events.seen, std::vector<std::string>{ErrorSeen(TErrorEvent::eeConnect, ConnectionRefusedError())});
    EXPECT_FALSE(socket->Active());
    EXPECT_TRUE(raised.empty());
    // The socket is back where it started: a new attempt connects.
    LoopbackPeer peer;
    events.seen.clear();
    Connect(peer);
}

TEST_F(ClientSocketTest, AnErrorCodeTheHandlerLeavesReachesTheOperator) {
    events.clearErrors = false;
    socket->Port = ClosedPort();
    socket->Open();
    ASSERT_TRUE(PumpUntil([&] { return !raised.empty(); }));
    EXPECT_EQ(events.seen, std::vector<std::string>{ErrorSeen(TErrorEvent::eeConnect, ConnectionRefusedError())});
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_NE(raised[0].find("(" + std::to_string(ConnectionRefusedError()) + "), on API 'connect'"), std::string::npos)
        << raised[0];
}

// Refused inside Open, before any socket is made: the error event runs in
// the call, and a code it leaves is thrown.
TEST_F(ClientSocketTest, AnAddressOrPortNobodyCouldMeanFailsInsideOpen) {
    struct Case {
        std::string address;
        int port;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"", 2050, ErrorSeen(TErrorEvent::eeLookup, kEmptyAddressError)},
        {"localhost", 2050, ErrorSeen(TErrorEvent::eeLookup, InvalidArgumentError())},
        {"127.0.0.256", 2050, ErrorSeen(TErrorEvent::eeLookup, InvalidArgumentError())},
        {"127.0.0.1", 0, ErrorSeen(TErrorEvent::eeConnect, InvalidArgumentError())},
        {"127.0.0.1", 65536, ErrorSeen(TErrorEvent::eeConnect, InvalidArgumentError())},
        {"127.0.0.1", -1, ErrorSeen(TErrorEvent::eeConnect, InvalidArgumentError())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.address + "':" + std::to_string(c.port));
        socket->Address = c.address;
        socket->Port = c.port;
        events.seen.clear();
        events.clearErrors = true;
        socket->Open();
        EXPECT_EQ(events.seen, std::vector<std::string>{c.error});
        EXPECT_FALSE(socket->Active());

        events.seen.clear();
        events.clearErrors = false;
        EXPECT_THROW(socket->Open(), ESocketError);
        EXPECT_EQ(events.seen, std::vector<std::string>{c.error});
        Settle();
        EXPECT_EQ(events.seen.size(), 1u) << "a later event";
        EXPECT_TRUE(raised.empty());
    }
}

TEST_F(ClientSocketTest, SendingWithoutAConnectionTakesNothing) {
    // Before any attempt, while one is pending, and after it ended.
    EXPECT_EQ(socket->Socket.SendText("abc"), 0);
    EXPECT_EQ(socket->Socket.LastSendError(), NotConnectedError());
    EXPECT_EQ(socket->Socket.SendText(""), 0);
    EXPECT_EQ(socket->Socket.LastSendError(), 0);

    LoopbackPeer peer;
    socket->Port = peer.Port();
    socket->Open();
    EXPECT_EQ(socket->Socket.SendText("abc"), 0);
    EXPECT_EQ(socket->Socket.LastSendError(), NotConnectedError());
    ASSERT_TRUE(PumpUntil([&] { return socket->Active(); }));
    ASSERT_TRUE(peer.Accept());

    EXPECT_EQ(socket->Socket.SendText("hello"), 5);
    EXPECT_EQ(socket->Socket.LastSendError(), 0);
    EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 5), "hello");

    socket->Close();
    EXPECT_EQ(socket->Socket.SendText("late"), 0);
    EXPECT_EQ(socket->Socket.LastSendError(), NotConnectedError());
    // Nothing sent before the connection came up or after it ended arrived.
    EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 1, 10000), ""); // up to the end of the stream
    EXPECT_EQ(peer.Received(), "hello");
}

TEST_F(ClientSocketTest, ClosingTwiceEndsTheConnectionOnceWithoutEvents) {
    LoopbackPeer peer;
    Connect(peer);
    ASSERT_EQ(socket->Socket.SendText("bye"), 3);
    socket->Close();
    EXPECT_FALSE(socket->Active());
    socket->Close();
    EXPECT_FALSE(socket->Active());
    // The peer gets what was sent, then the end of the stream.
    EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 4, 2000), "bye");
    peer.Send("after close");
    Settle();
    EXPECT_EQ(events.seen, std::vector<std::string>{"connect"});
    EXPECT_TRUE(raised.empty());
}

TEST_F(ClientSocketTest, CloseLeavesAPendingAttemptAndCancelAbandonsIt) {
    LoopbackPeer peer;
    socket->Port = peer.Port();
    socket->Close(); // before any attempt: nothing
    socket->Open();
    socket->Close(); // while pending: the attempt goes on
    ASSERT_TRUE(PumpUntilSeen(1));
    EXPECT_EQ(events.seen, std::vector<std::string>{"connect"});
    EXPECT_TRUE(socket->Active());

    socket->Cancel();
    EXPECT_FALSE(socket->Active());
    events.seen.clear();
    socket->Open();
    socket->Cancel(); // while pending: no outcome is ever reported
    Settle();
    EXPECT_TRUE(events.seen.empty());
    EXPECT_FALSE(socket->Active());

    // A refused attempt abandoned in the same way reports nothing either.
    socket->Port = ClosedPort();
    socket->Open();
    socket->Cancel();
    Settle();
    EXPECT_TRUE(events.seen.empty());
}

// The component has no time-out of its own: an attempt nobody answers stays
// pending, and the caller's wait gives it up.
TEST_F(ClientSocketTest, AnAttemptNobodyAnswersStaysPendingUntilGivenUp) {
    SlowToAccept silent;
    socket->Port = silent.Peer().Port();
    socket->Open();
    Settle();
    EXPECT_FALSE(socket->Active());
    EXPECT_TRUE(events.seen.empty());
    socket->Cancel();
    // The system's next try (about a second after the first, by the
    // system's clock) would get in now.
    silent.Open();
    Pump(1200);
    Settle();
    EXPECT_TRUE(events.seen.empty());
    EXPECT_FALSE(socket->Active());
}

TEST_F(ClientSocketTest, ANewAttemptWhilePendingReportsOnlyItsOwnOutcome) {
    LoopbackPeer peer;
    socket->Port = ClosedPort();
    socket->Open();
    socket->Port = peer.Port();
    socket->Open();
    ASSERT_TRUE(PumpUntilSeen(1));
    Settle();
    EXPECT_EQ(events.seen, std::vector<std::string>{"connect"});
    EXPECT_TRUE(socket->Active());
}

TEST_F(ClientSocketTest, ASocketDestroyedWithItsOutcomeQueuedHearsNothing) {
    bool called = false;
    socket->OnError = [&](TObject*, TCustomWinSocket*, TErrorEvent, int& code) {
        called = true;
        code = 0;
    };
    socket->Port = ClosedPort();
    socket->Open();
    socket.reset();
    Settle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(raised.empty());
}

TEST_F(ClientSocketTest, AnOrderlyCloseByThePeerEndsTheConnectionWithoutAnEvent) {
    LoopbackPeer peer;
    Connect(peer);
    peer.CloseAccepted();
    ASSERT_TRUE(PumpUntil([&] { return !socket->Active(); }));
    Settle();
    EXPECT_EQ(events.seen, std::vector<std::string>{"connect"});
    EXPECT_TRUE(raised.empty());
}

TEST_F(ClientSocketTest, DataBeforeAnOrderlyCloseIsReadFirst) {
    LoopbackPeer peer;
    Connect(peer);
    peer.Send("last words");
    peer.CloseAccepted();
    ASSERT_TRUE(PumpUntil([&] { return !socket->Active(); }));
    Settle();
    EXPECT_EQ(events.seen, (std::vector<std::string>{"connect", "read last words"}));
    EXPECT_TRUE(raised.empty());
}

TEST_F(ClientSocketTest, WaitingDataIsDeliveredInsideTheCall) {
    LoopbackPeer peer;
    Connect(peer);
    socket->DeliverWaitingData(); // nothing waits: no read
    EXPECT_EQ(events.seen.size(), 1u);
    peer.Send("early");
    // Asks until the bytes are there, without running the loop (the limit
    // guards against a hang only).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string received;
    while (received.empty() && std::chrono::steady_clock::now() < end) {
        socket->DeliverWaitingData();
        if (events.seen.size() > 1)
            received = events.seen.back();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(received, "read early");
    EXPECT_TRUE(socket->Active());
}

// A reset is an error of the receive side, whether data came before it or
// not; with data, the read comes first and the error after it. (Left out
// under Wine, which reports a reset as an orderly close.)
TEST_F(ClientSocketTest, AResetIsTheReceiveErrorEventAfterAnyData) {
    for (const std::string data : {"", "answer"}) {
        SCOPED_TRACE(data.empty() ? "reset alone" : "data then reset");
        LoopbackPeer peer;
        events.seen.clear();
        Connect(peer);
        if (!data.empty()) peer.Send(data);
        test_sockets::ResetOnClose(peer.AcceptedFd());
        peer.CloseAccepted();
        ASSERT_TRUE(PumpUntil([&] { return !socket->Active(); }));
        Settle();
        std::vector<std::string> expected = {"connect"};
        if (!data.empty()) expected.push_back("read " + data);
        ASSERT_EQ(events.seen.size(), expected.size() + 1) << testing::PrintToString(events.seen);
        EXPECT_EQ(events.seen.back().rfind("error receive ", 0), 0u) << events.seen.back();
        ASSERT_EQ(events.errorCodes.size(), 1u);
        EXPECT_TRUE(IsConnectionReset(events.errorCodes[0])) << events.errorCodes[0];
        events.seen.pop_back();
        EXPECT_EQ(events.seen, expected);
        events.errorCodes.clear();
        EXPECT_TRUE(raised.empty());
    }
}
