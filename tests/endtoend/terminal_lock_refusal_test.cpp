// `ulkprog` refused by the terminal's lock, as the dispatcher runs it: held
// by another process, or something planted at the lock's place. The run
// never connects, posts failure, exits 1 and logs why; the lock's place is
// the same whatever the run's environment says.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "shared/dispatcher_message.h"
#include "support/child_process.h"
#include "support/loopback_peer.h"
#include "support/scratch_dir.h"
#include "system/terminal_lock.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The dispatcher's datagram socket: how many messages came, and whether each was failure.
class Dispatcher {
public:
    explicit Dispatcher(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    }
    ~Dispatcher() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    std::vector<DispatcherMessage> Take() {
        std::vector<DispatcherMessage> all;
        char buf[64];
        for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) >= 0;) {
            if (const auto message = DispatcherMessage::Decode(std::string_view(buf, static_cast<std::size_t>(n))))
                all.push_back(*message);
        }
        return all;
    }

private:
    std::string path_;
    int fd_ = -1;
};

struct RefusalCase {
    const char* name;
    // Makes the lock `name` at `path` unavailable to the run (holding it in
    // `held`, or planting something); returns what the result> line's reason
    // must start with.
    std::function<std::string(const std::string& path, const std::string& name, const std::string& outside,
                              TerminalLock& held)>
        block;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedByTheLock : public ::testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override {
        for (const char* d : {"bin", "work", "run", "home"}) ASSERT_EQ(::mkdir((scratch_ / d).c_str(), 0700), 0);
        ASSERT_TRUE(fs::copy_file(std::string(ULK_BINARY_DIR) + "/app/ulkprog", scratch_ / "bin/ulkprog"));
        std::ofstream(scratch_ / "bin/Ulkprog.ini")
            << "[Basic]\r\nTerminalIP=127.0.0.1\r\nTerminalPort=" << peer_.Port() << "\r\nTimeout=3\r\n";
        TerminalLock failed;
        const std::string folder = TerminalLockFolder(failed);
        ASSERT_FALSE(folder.empty()) << failed.path << " " << failed.error;
        // The peer's port is this test's own: no other test meets this lock.
        lockName_ = TerminalLockName("127.0.0.1", peer_.Port());
        lockPath_ = folder + lockName_;
        // A file of that name is an earlier process's, on a port since
        // reused (a run that was killed leaves its file behind): without this
        // the planting below would fail and the run take the lock.
        ::unlink(lockPath_.c_str());
    }
    void TearDown() override {
        held_.handle.reset();
        struct stat info {};
        if (planted_ && ::lstat(lockPath_.c_str(), &info) == 0) ::unlink(lockPath_.c_str());
    }

    LoopbackPeer peer_;
    ScratchDir scratch_{"e2e-lock"};
    std::string lockName_, lockPath_;
    TerminalLock held_;
    bool planted_ = false;
};

TEST_P(RefusedByTheLock, SendsNothingPostsFailureAndExitsOneWithTheReason) {
    const std::string outside = (scratch_ / "outside").string();
    const std::string reason = GetParam().block(lockPath_, lockName_, outside, held_);
    planted_ = held_.handle == nullptr;
    Dispatcher dispatcher((scratch_ / "run" / kDispatcherTitleUtf8).string());

    // Every place the environment could name is another than the test's.
    const std::string home = (scratch_ / "home").string();
    ChildProcess run({"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", (scratch_ / "work").string(),
                      (scratch_ / "bin/ulkprog").string(), "15", "0123456789"},
                     {{"XDG_RUNTIME_DIR", (scratch_ / "run").string()},
                      {"HOME", home},
                      {"XDG_STATE_HOME", home + "/state"},
                      {"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(run.WaitForExit(std::chrono::milliseconds(15000)), 1) << run.Stderr();

    // It has ended: a connect it had made would be waiting to be accepted.
    EXPECT_FALSE(peer_.Accept(0)) << "it connected to the terminal";
    const std::vector<DispatcherMessage> posted = dispatcher.Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, kPaymentFailed.wParam);
    EXPECT_EQ(posted[0].lParam, kPaymentFailed.lParam);

    std::string log;
    for (const auto& entry : fs::directory_iterator(scratch_ / "work")) log += ReadAll(entry.path());
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(log.substr(at, end - at));
    ASSERT_EQ(lines.size(), 2u) << log; // where it began and how it ended, nothing sent
    EXPECT_NE(lines[0].find(" run> pid "), std::string::npos) << lines[0];
    const std::size_t result = lines[1].find(" result> failure (0, 1) exit 1, ");
    ASSERT_NE(result, std::string::npos) << lines[1];
    const std::size_t said = lines[1].find("; reason: ", result);
    ASSERT_NE(said, std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].substr(said + 10, reason.size()), reason) << lines[1];

    // Nothing was made through a link, and nothing under the run's $HOME.
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(home + "/.local"));
    EXPECT_FALSE(fs::exists(home + "/state"));
}

INSTANTIATE_TEST_SUITE_P(
    Planted, RefusedByTheLock,
    ::testing::Values(
        RefusalCase{"HeldByThisTest",
                    [](const std::string&, const std::string& name, const std::string&, TerminalLock& held) {
                        // Taken in the test's own environment, which is not the run's.
                        held = TakeTerminalLock(name);
                        EXPECT_EQ(held.state, TerminalLock::State::Held) << held.path << " " << held.error;
                        return "another run holds the terminal (pid " + std::to_string(::getpid()) + ")";
                    }},
        RefusalCase{"FifoAtTheLock",
                    [](const std::string& path, const std::string&, const std::string&, TerminalLock&) {
                        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                        return "terminal lock not available: " + path + " is not a regular file";
                    }},
        RefusalCase{"DanglingLinkAtTheLock",
                    [](const std::string& path, const std::string&, const std::string& outside, TerminalLock&) {
                        EXPECT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
                        return "terminal lock not available: " + path + " is a symbolic link (";
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
