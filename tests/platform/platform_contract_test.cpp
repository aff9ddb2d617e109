// What the program relies on of its platform, run against every event loop
// it can run on: the plain poll loop of the unattended run and the Qt loop
// of the operator window.
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "platform/application.h"
#include "platform/client_socket.h"
#include "platform/controls.h"
#include "platform/core/poll_event_loop.h"
#include "platform/qt/qt_window_system.h"
#include "support/loopback_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The Qt system is made on the first call and shared by every test that asks for it. argc and argv
// are static because Qt keeps referring to them for as long as the application object lives. The
// platform variable has to be set before the system is created; "offscreen" lets the tests run
// without a display.
WindowSystem& QtSystem() {
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<WindowSystem> system = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return CreateQtWindowSystem(argc, argv);
    }();
    return *system;
}

// Each test runs once per name given to INSTANTIATE_TEST_SUITE_P at the end, with a new
// TApplication every time.
class PlatformContract : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // The Qt application borrows the shared system, while the other one owns a new poll loop.
        // Any name but "qt" ends up with the poll loop, so a further loop needs its own branch
        // here.
        if (std::string(GetParam()) == "qt")
            app_ = std::make_unique<TApplication>(QtSystem());
        else
            app_ = std::make_unique<TApplication>(std::make_unique<PollEventLoop>());
    }
    // This runs after the locals of the test body are gone, and it still delivers what is queued.
    // A test must not leave behind a callback that refers to its own variables.
    void TearDown() override {
        app_->ProcessMessages();
        app_.reset();
    }

    EventLoop& Loop() { return app_->Loop(); }

    // The condition is tested before the clock, so one that already holds succeeds without
    // pumping, and one met during the last wait still counts. Waiting in slices of 20 ms keeps the
    // overrun past the limit small.
    bool PumpUntil(const std::function<bool()>& done, int ms = 3000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (Clock::now() >= end) return false;
            app_->ProcessMessagesWaiting(Clock::now() + std::chrono::milliseconds(20));
        }
        return true;
    }

    std::unique_ptr<TApplication> app_;
};

} // namespace

TEST_P(PlatformContract, PostedCallbacksAndTimersRunFromTheLoopInOrder) {
    std::string order;
    Loop().Post([&] { order += 'a'; });
    Loop().Post([&] { order += 'b'; });
    // The timer lives as long as the returned handle: resetting `cancelled` below is what stops
    // its callback. This handle must therefore be kept until the 't' has arrived.
    auto timer = Loop().CallAfter(30, [&] { order += 't'; });
    auto cancelled = Loop().CallAfter(30, [&] { order += 'x'; });
    EXPECT_EQ(order, ""); // nothing runs inside the call that queued it
    app_->ProcessMessages();
    EXPECT_EQ(order, "ab");
    cancelled.reset();
    ASSERT_TRUE(PumpUntil([&] { return order.size() >= 3; }));
    // Twice the timers' 30 ms: a timer that repeated, or one that survived its cancelling, would
    // be due by now and add a letter in the next call.
    usleep(60 * 1000);
    app_->ProcessMessages();
    EXPECT_EQ(order, "abt"); // once, and the cancelled one never
}

// A wait with nothing to do sleeps until its deadline, and wakes as soon as
// a watched socket becomes ready.
TEST_P(PlatformContract, DeadlineWaitSleepsAndWakes) {
    // std::clock counts processor time, not elapsed time. A wait that spun for the 300 ms would
    // use about 0.3 s of it, well over the 0.1 s allowed below.
    const std::clock_t cpu = std::clock();
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(300);
    int turns = 0;
    // A few early returns are tolerated. The cap on turns ends the loop if the wait keeps
    // returning at once, and the checks below then fail.
    while (Clock::now() < deadline && turns < 1000) {
        app_->ProcessMessagesWaiting(deadline);
        ++turns;
    }
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_LT(turns, 20) << "the wait spins instead of sleeping";
    EXPECT_LT(static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC, 0.1);

    int fds[2];
    // The pipe must not block: the callback reads until nothing is left, and a blocking read would
    // hang the loop there.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    bool woke = false;
    auto watch = Loop().Watch(fds[0], EventLoop::Readiness::Read, [&] {
        char c;
        while (::read(fds[0], &c, 1) > 0) {
        }
        woke = true;
    });
    // The byte comes from another thread after 50 ms, when this one should already be asleep in
    // the wait.
    std::thread writer([&] {
        usleep(50 * 1000);
        [[maybe_unused]] const ssize_t n = ::write(fds[1], "x", 1);
    });
    const auto before = Clock::now();
    while (!woke && Clock::now() - before < std::chrono::seconds(3))
        app_->ProcessMessagesWaiting(Clock::now() + std::chrono::seconds(3));
    writer.join();
    EXPECT_TRUE(woke);
    // The limit is half the 3 s deadline. A wait that slept through and noticed the byte only at
    // the end would set `woke` but fail here.
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(1500));
    // The watch goes before the descriptors are closed, so the loop never watches a closed or
    // reused number.
    watch.reset();
    ::close(fds[0]);
    ::close(fds[1]);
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
    // The system completes the connection while it is still in the listening queue, so OnConnect
    // can come before the peer accepts.
    ASSERT_TRUE(peer.Accept());

    // Far more than the kernel takes at once while nobody reads.
    std::string big(8 << 20, '\0');
    // The second term shifts the pattern by one with every 4096 bytes: byte 0 is 0 and byte 4096
    // is 1. Neighbouring blocks thus differ, and a lost or swapped one shows.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    // The full length, 4194304, is reported even though part of the text still waits to be sent.
    // The second half must then queue behind that remainder.
    EXPECT_EQ(socket.Socket.SendText(big.substr(0, big.size() / 2)), static_cast<int>(big.size() / 2));
    EXPECT_EQ(socket.Socket.SendText(big.substr(big.size() / 2)), static_cast<int>(big.size() - big.size() / 2));
    std::string got;
    const auto end = Clock::now() + std::chrono::seconds(10);
    // Sending and reading take turns on one thread: each read makes room in the kernel's buffers,
    // and each pump lets the socket send more.
    while (got.size() < big.size() && Clock::now() < end) {
        app_->ProcessMessages();
        got += peer.ReadAtLeast(peer.AcceptedFd(), 1, 20);
    }
    // Compared inside EXPECT_TRUE so that a failure prints two sizes and not 8 MiB of bytes.
    EXPECT_TRUE(got == big) << got.size() << " of " << big.size();
}

TEST_P(PlatformContract, ResetIsReportedAsAnErrorWithTheSystemsCode) {
    LoopbackPeer peer;
    TClientSocket socket("ClientSocket1");
    int error = 0;
    bool read = false;
    socket.OnError = [&](TObject*, TCustomWinSocket*, TErrorEvent, int& code) {
        // The code is copied before it is cleared, or the wait for a nonzero error below would
        // never end in success.
        error = code;
        code = 0;
    };
    socket.OnRead = [&](TObject*, TCustomWinSocket*) { read = true; };
    socket.Address = "127.0.0.1";
    socket.Port = peer.Port();
    socket.Open();
    ASSERT_TRUE(PumpUntil([&] { return socket.Active(); }));
    ASSERT_TRUE(peer.Accept());
    // Lingering switched on with a time of zero makes close send a reset instead of an orderly end
    // of the connection.
    linger hard{1, 0};
    ::setsockopt(peer.AcceptedFd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    peer.CloseAccepted();
    ASSERT_TRUE(PumpUntil([&] { return error != 0; }));
    EXPECT_EQ(error, ECONNRESET);
    EXPECT_FALSE(read);
    EXPECT_FALSE(socket.Active());
}

TEST_P(PlatformContract, FailedAttemptsCarryTheSystemsErrorNumbers) {
    struct Row {
        const char* address;
        int port;
        int error;
    };
    int closedPort = 0;
    {
        // The probe lends its port number and is destroyed with this block, so the first row aims
        // at a port where no one should be listening.
        LoopbackPeer probe;
        closedPort = probe.Port();
    }
    // Port 70000 lies above 65535, the highest there is. The empty address has an error value of
    // its own, apart from the invalid argument.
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
}

TEST_P(PlatformContract, ControlsKeepTheirTextAndTheViewItsBounds) {
    TEdit edit("EditZas", "start");
    EXPECT_EQ(edit.Text(), "start");
    // The length is given because the text contains a zero byte. Neither that nor 0xFF, which is
    // never valid in UTF-8, may be lost or converted.
    edit.SetText(std::string("a\0\xFF", 3));
    EXPECT_EQ(edit.Text(), std::string("a\0\xFF", 3));
    edit.SetEnabled(false);
    EXPECT_FALSE(edit.Enabled());

    TRichEdit view("RichEdit2");
    // Five lines too many push out the oldest five, "0" to "4", so the first one left is "5".
    for (std::size_t i = 0; i < TRichEdit::kMaxLines + 5; ++i) view.Add(std::to_string(i));
    EXPECT_EQ(view.Count(), TRichEdit::kMaxLines);
    EXPECT_EQ(view.Line(0), "5");
    view.Add(std::string(5 * TRichEdit::kMaxLineBytes, 'x'));
    // An overlong line is cut, with up to 64 bytes allowed beyond the limit for a note that has to
    // state the original length.
    EXPECT_LE(view.Line(view.Count() - 1).size(), TRichEdit::kMaxLineBytes + 64);
    EXPECT_NE(view.Line(view.Count() - 1).find(std::to_string(5 * TRichEdit::kMaxLineBytes)), std::string::npos);
    view.Clear();
    EXPECT_EQ(view.Count(), 0u);
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Loops, PlatformContract, ::testing::Values("poll", "qt"),
                         [](const auto& info) { return std::string(info.param); });
