// What the program relies on of its platform, one list of cases run against
// every event loop it can run on: on Linux the plain poll loop of the
// unattended run and the Qt loop of the operator window, on Windows the
// message loop (loops_posix.cpp, loops_win32.cpp).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "components/application.h"
#include "components/client_socket.h"
#include "components/controls.h"
#include "event_loops/loop_contract.h"
#include "support/loopback_peer.h"
#include "support/test_clock.h"

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

TEST_P(PlatformContract, PostedCallbacksAndTimersRunFromTheLoopInOrder) {
    std::string order;
    Loop().Post([&] { order += 'a'; });
    Loop().Post([&] { order += 'b'; });
    // Not due for longer than any stall of a loaded machine: the first pass
    // runs the posted callbacks only.
    auto notYet = Loop().CallAfter(60000, [&] { order += 'n'; });
    EXPECT_EQ(order, ""); // nothing runs inside the call that queued it
    app_->ProcessMessages();
    EXPECT_EQ(order, "ab");

    // One cancelled while it is due at once never runs; one due later runs
    // once: a third, due after it, shows the loop went on past its time.
    auto cancelled = Loop().CallAfter(0, [&] { order += 'x'; });
    auto timer = Loop().CallAfter(30, [&] { order += 't'; });
    cancelled.reset();
    ASSERT_TRUE(PumpUntil([&] { return order.size() >= 3; }));
    auto after = Loop().CallAfter(60, [&] { order += 'z'; });
    ASSERT_TRUE(PumpUntil([&] { return order.size() >= 4; }));
    app_->ProcessMessages();
    EXPECT_EQ(order, "abtz");
    notYet.reset();

    // A timer may end itself from inside its own callback.
    std::unique_ptr<SocketWatch> self;
    int runs = 0;
    self = Loop().CallAfter(0, [&] {
        ++runs;
        self.reset();
    });
    ASSERT_TRUE(PumpUntil([&] { return runs > 0; }));
    app_->ProcessMessages();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(self, nullptr);
}

// On a clock the test moves, a timer is due when that clock has reached its
// time, not a millisecond before, whatever the machine does meanwhile; and
// a wait's deadline is on the same clock, so moving it from inside the wait
// runs what became due there.
TEST_P(PlatformContract, TimersAreDueByTheLoopsClock) {
    using std::chrono::milliseconds;
    TestClock clock;
    std::string order;
    auto later = Loop().CallAfter(20000, [&] { order += 'l'; });
    auto sooner = Loop().CallAfter(10000, [&] { order += 's'; });
    app_->ProcessMessagesWaiting(LoopNow() + milliseconds(20)); // a real sleep: the clock stands still
    clock.Advance(milliseconds(9999));
    app_->ProcessMessages();
    EXPECT_EQ(order, "");
    clock.Advance(milliseconds(1));
    app_->ProcessMessages();
    EXPECT_EQ(order, "s");
    clock.Advance(milliseconds(9999));
    app_->ProcessMessages();
    EXPECT_EQ(order, "s");

    bool moved = false;
    clock.AdvanceLater(Loop(), milliseconds(1), [&] { moved = true; });
    for (int turn = 0; turn < 100 && order.size() < 2; ++turn)
        app_->ProcessMessagesWaiting(LoopNow() + std::chrono::seconds(30));
    EXPECT_TRUE(moved);
    EXPECT_EQ(order, "sl");
    later.reset();
    sooner.reset();
}

// A wait with nothing to do sleeps until its deadline, and wakes as soon as
// a watched socket becomes ready.
TEST_P(PlatformContract, DeadlineWaitSleepsAndWakes) {
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(300);
    int turns = 0;
    while (Clock::now() < deadline && turns < 1000) {
        app_->ProcessMessagesWaiting(deadline);
        ++turns;
    }
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_LT(turns, 20) << "the wait spins instead of sleeping";
    EXPECT_LT(CpuSeconds() - cpu, 0.1);

    WakeSource source;
    bool woke = false;
    auto watch = Loop().Watch(source.Handle(), EventLoop::Readiness::Read, [&] {
        source.Drain();
        woke = true;
    });
    std::thread writer([&] {
        SleepMs(50);
        source.Fire();
    });
    // The wait's own deadline is far off: only the wake ends it in time.
    const auto before = Clock::now();
    while (!woke && Clock::now() - before < std::chrono::seconds(10))
        app_->ProcessMessagesWaiting(Clock::now() + std::chrono::seconds(60));
    writer.join();
    EXPECT_TRUE(woke);
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(30));
    watch.reset();
}

// A read watch switched off while its handler runs and on again afterwards
// (as the client socket does) goes on reporting as long as data waits, with
// no new data arriving to announce it.
TEST_P(PlatformContract, ReadWatchKeepsReportingWhileDataWaits) {
    LoopbackPeer peer;
    int error = 0;
    const NativeSocket socket = OpenStreamSocket(error);
    ASSERT_NE(socket, kNoSocket) << error;
    std::uint32_t loopback = 0;
    ASSERT_TRUE(ParseIPv4("127.0.0.1", loopback));
    const IoResult started = StartConnect(socket, loopback, static_cast<std::uint16_t>(peer.Port()));
    ASSERT_NE(started.status, IoStatus::Failed) << started.error;
    ASSERT_TRUE(peer.Accept());
    bool writable = false;
    auto connecting = Loop().Watch(socket, EventLoop::Readiness::Write, [&] { writable = true; });
    ASSERT_TRUE(PumpUntil([&] { return writable; }));
    connecting.reset();
    EXPECT_EQ(ConnectOutcome(socket), 0);

    const std::string sent = "0123456789";
    ASSERT_TRUE(peer.Send(sent));
    std::string got;
    std::unique_ptr<SocketWatch> watch;
    watch = Loop().Watch(socket, EventLoop::Readiness::Read, [&] {
        watch->SetEnabled(false);
        char c;
        const IoResult r = ReceiveSome(socket, &c, 1); // one byte per event: the rest keeps waiting
        if (r.status == IoStatus::Done) got += c;
        watch->SetEnabled(true);
    });
    ASSERT_TRUE(PumpUntil([&] { return got.size() == sent.size(); })) << got;
    EXPECT_EQ(got, sent);
    // Nothing left: the wait sleeps again instead of reporting.
    int spurious = 0;
    auto counter = Loop().Watch(socket, EventLoop::Readiness::Read, [&] { ++spurious; });
    watch.reset();
    app_->ProcessMessagesWaiting(Clock::now() + std::chrono::milliseconds(100));
    EXPECT_EQ(spurious, 0);
    counter.reset();
    CloseSocket(socket);
}

TEST_P(PlatformContract, SocketConnectsAndSendsWhatItCannotSendAtOnceLaterInOrder) {
    LoopbackPeer peer;
    TClientSocket socket("ClientSocket1");
    bool connected = false;
    socket.OnConnect = [&](TObject*, TCustomWinSocket*) { connected = true; };
    socket.Address = "127.0.0.1";
    socket.Port = peer.Port();
    socket.Open();
    EXPECT_FALSE(socket.Active()); // the outcome is an event, never inside Open
    ASSERT_TRUE(PumpUntil([&] { return connected; }));
    EXPECT_TRUE(socket.Active());
    ASSERT_TRUE(peer.Accept());

    // More than the kernel takes at once while nobody reads: how much it
    // takes depends on its buffers, which grow as it sees fit, so pieces go
    // in until it takes fewer bytes than it is given (64 MiB at most).
    auto piece = [](std::size_t from, std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((from + i) * 7 + (from + i) / 4096);
        return bytes;
    };
    std::string big;
    int taken = 0;
    for (int i = 0; i < 64; ++i) {
        const std::string next = piece(big.size(), 1 << 20);
        big += next;
        taken = socket.Socket.SendText(next);
        if (taken < static_cast<int>(next.size())) break;
    }
    // The count says what the system took at once; the rest is not lost.
    ASSERT_LT(taken, 1 << 20) << "the system took all of " << big.size() << " bytes";
    EXPECT_EQ(socket.Socket.LastSendError(), WouldBlockError());
    const std::string after = piece(big.size(), 1 << 20);
    big += after;
    EXPECT_LT(socket.Socket.SendText(after), static_cast<int>(after.size()));
    EXPECT_EQ(socket.Socket.LastSendError(), WouldBlockError());
    // However slowly it goes: only a stall of seconds with nothing arriving ends the wait.
    std::string got;
    for (auto progress = Clock::now(); got.size() < big.size() && Clock::now() - progress < std::chrono::seconds(10);) {
        app_->ProcessMessages();
        const std::string more = peer.ReadAtLeast(peer.AcceptedFd(), 1, 20);
        if (!more.empty()) progress = Clock::now();
        got += more;
    }
    EXPECT_TRUE(got == big) << got.size() << " of " << big.size();
}

TEST_P(PlatformContract, FailedAttemptsCarryTheSystemsErrorNumbers) {
    struct Row {
        const char* address;
        int port;
        int error;
    };
    int closedPort = 0;
    {
        LoopbackPeer probe;
        closedPort = probe.Port();
    }
    const std::vector<Row> rows = {
        {"127.0.0.1", closedPort, ConnectionRefusedError()},
        {"localhost", 2050, InvalidArgumentError()}, // no name lookup, ever
        {"127.0.0.1", 70000, InvalidArgumentError()},
        {"", 2050, kEmptyAddressError},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address);
        TClientSocket socket("ClientSocket1");
        int error = 0;
        socket.OnError = [&](TObject*, TCustomWinSocket*, TErrorEvent, int& code) {
            error = code;
            code = 0;
        };
        socket.Address = r.address;
        socket.Port = r.port;
        socket.Open();
        ASSERT_TRUE(PumpUntil([&] { return error != 0; }));
        EXPECT_EQ(error, r.error);
        EXPECT_FALSE(socket.Active());
    }
    // The system's own numbers, as its operators know them (Winsock's 10061 ...).
    EXPECT_EQ(ConnectionRefusedError(), kSystemsOwnErrors.refused);
    EXPECT_EQ(InvalidArgumentError(), kSystemsOwnErrors.invalidArgument);
    // The system's text for a known error, and a plain one where it has none.
    EXPECT_NE(SystemErrorText(ConnectionRefusedError()).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(SystemErrorText(ConnectionRefusedError()).find("Unknown error"), std::string::npos);
    EXPECT_EQ(SystemErrorText(0x7FFFFF00).rfind("Unknown error", 0), 0u) << SystemErrorText(0x7FFFFF00);
}

TEST_P(PlatformContract, ControlsKeepTheirTextAndTheViewItsBounds) {
    TEdit edit("EditZas", "start");
    EXPECT_EQ(edit.Text(), "start");
    edit.SetText(std::string("a\0\xFF", 3));
    EXPECT_EQ(edit.Text(), std::string("a\0\xFF", 3));
    edit.SetEnabled(false);
    EXPECT_FALSE(edit.Enabled());

    TRichEdit view("RichEdit2");
    for (std::size_t i = 0; i < TRichEdit::kMaxLines + 5; ++i) view.Add(std::to_string(i));
    EXPECT_EQ(view.Count(), TRichEdit::kMaxLines);
    EXPECT_EQ(view.Line(0), "5");
    view.Add(std::string(5 * TRichEdit::kMaxLineBytes, 'x'));
    EXPECT_LE(view.Line(view.Count() - 1).size(), TRichEdit::kMaxLineBytes + 64);
    EXPECT_NE(view.Line(view.Count() - 1).find(std::to_string(5 * TRichEdit::kMaxLineBytes)), std::string::npos);
    view.Clear();
    EXPECT_EQ(view.Count(), 0u);
}
