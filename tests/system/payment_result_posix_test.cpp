// The dispatcher's datagram when the dispatcher's queue is full: it waits
// for room for a while, and says so, instead of being dropped at once.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "shared/dispatcher_message.h"
#include "support/scratch_dir.h"
#include "system/dispatcher_socket.h"
#include "system/payment_result.h"

namespace {

namespace fs = std::filesystem;

// True while the thread `tid` of this process sleeps in poll(): the post has
// found the queue full and waits for room.
bool SleepsInPoll(pid_t tid) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(task + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t state = line.rfind(')') + 2; // after "pid (name) "
    if (state >= line.size() || line[state] != 'S') return false;
    std::ifstream syscall(task + "/syscall");
    long number = -1;
    syscall >> number;
    return number == SYS_poll || number == SYS_ppoll;
}

sockaddr_un Address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return addr;
}

// A dispatcher that does not read: its socket, with its queue filled by
// another sender until the system refuses more.
class StalledDispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.Path().string();
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadRuntime_ = old != nullptr;
        if (old) oldRuntime_ = old;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);

        receiver_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_LT(DispatcherSocketPath().size(), sizeof(sockaddr_un::sun_path)) << DispatcherSocketPath();
        const sockaddr_un addr = Address(DispatcherSocketPath());
        ASSERT_EQ(bind(receiver_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        const int filler = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(connect(filler, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        const DispatcherMessage::Datagram message = DispatcherMessage::PaymentResult({0, 1}).Encode();
        for (int k = 0; k < 100000; ++k) {
            if (send(filler, message.data(), message.size(), MSG_DONTWAIT) < 0) break;
            ++queued_;
        }
        close(filler);
        ASSERT_GT(queued_, 0);
    }
    void TearDown() override {
        close(receiver_);
        if (hadRuntime_)
            setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    // Reads every datagram queued; the last one read is returned.
    std::string Drain() {
        std::string last;
        char buffer[64];
        ssize_t n;
        while ((n = recv(receiver_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) last.assign(buffer, n);
        return last;
    }

    ScratchDir scratch_{"sink"};
    std::string dir_;
    bool hadRuntime_ = false;
    std::string oldRuntime_;
    int receiver_ = -1;
    int queued_ = 0;
};

TEST_F(StalledDispatcher, DrainedWhileThePostWaitsTakesTheDatagram) {
    const pid_t poster = static_cast<pid_t>(::syscall(SYS_gettid));
    std::thread reader([this, poster] {
        // Room is made only once the post waits for it; the limit guards
        // against a hang only.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!SleepsInPoll(poster) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        char buffer[64];
        for (int k = 0; k < queued_; ++k) recv(receiver_, buffer, sizeof buffer, 0);
    });
    PaymentResultSink& sink = DefaultPaymentResultSink();
    const ResultDelivery delivery = sink.Post(1, 0);
    reader.join();
    EXPECT_TRUE(delivery.delivered) << delivery.detail;
    EXPECT_NE(delivery.detail.find("after waiting"), std::string::npos) << delivery.detail;
    EXPECT_NE(delivery.detail.find("for room"), std::string::npos) << delivery.detail;
    const DispatcherMessage::Datagram success = DispatcherMessage::PaymentResult({1, 0}).Encode();
    EXPECT_EQ(Drain(), std::string(success.begin(), success.end()));
}

TEST_F(StalledDispatcher, NeverDrainedGivesThePostUp) {
    PaymentResultSink& sink = DefaultPaymentResultSink();
    const ResultDelivery delivery = sink.Post(1, 0);
    EXPECT_FALSE(delivery.delivered);
    EXPECT_NE(delivery.detail.find("no room in its queue after waiting"), std::string::npos) << delivery.detail;
}

TEST_F(StalledDispatcher, RoomAtOnceTakesItWithoutWaiting) {
    Drain();
    PaymentResultSink& sink = DefaultPaymentResultSink();
    const ResultDelivery delivery = sink.Post(0, 1);
    EXPECT_TRUE(delivery.delivered);
    EXPECT_EQ(delivery.detail.find("waiting"), std::string::npos) << delivery.detail;
}

} // namespace
