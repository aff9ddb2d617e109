// ulkprog-dispatcher on a socket in a private temporary directory.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "shared/dispatcher_message.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "system/payment_result.h"

namespace {

namespace fs = std::filesystem;

// Uses the same encoder as the shared message type, so the bytes have the layout the listener
// decodes. The result is 12 bytes long, which is why one extra byte is reported below as 13.
std::string Message(std::uint32_t number, std::uint32_t wParam, std::uint32_t lParam) {
    const DispatcherMessage::Datagram bytes = DispatcherMessage{number, wParam, lParam}.Encode();
    return std::string(bytes.begin(), bytes.end());
}

sockaddr_un Address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds. The structure starts zeroed, so the path
    // is always terminated; a longer one would be cut, which SetUp rules out for path_.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return addr;
}

bool SendDatagram(const std::string& path, const std::string& bytes) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = Address(path);
    const ssize_t n =
        sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    close(fd);
    return n == static_cast<ssize_t>(bytes.size());
}

// Gives each test a socket path in its own scratch directory, so listeners of different tests do
// not meet. Start runs the real tool as a child process with the given arguments.
class Dispatcher : public testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.Path().string();
        path_ = dir_ + "/listener";
        // sun_path is a short fixed array, so a long temporary directory could overflow it. The
        // strict comparison leaves room for the terminating zero.
        ASSERT_LT(path_.size(), sizeof(sockaddr_un::sun_path)) << path_;
    }

    std::unique_ptr<ChildProcess> Start(std::vector<std::string> args, const ChildProcess::Env& env = {}) {
        std::vector<std::string> argv = {ToolPath("ulkprog-dispatcher")};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<ChildProcess>(argv, env);
    }

    ScratchDir scratch_{"dispatcher"};
    std::string dir_;
    std::string path_;
};

TEST_F(Dispatcher, PrintsEachMessageOnAPrivateSocketAndRemovesItOnSigterm) {
    auto listener = Start({"--path", path_});
    // Nothing may be sent before this line appears: until the socket is bound, a datagram to the
    // path fails.
    ASSERT_TRUE(listener->WaitForLine("listening on " + path_)) << listener->Stderr();

    struct stat st {};
    // lstat looks at the entry itself, so a link to a socket would not pass the type check.
    ASSERT_EQ(lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Only the pairs (1, 0) and (0, 1) under number 0x8198 have a meaning. Another pair, another
    // number or another length must still be printed as unknown, and the listener must go on to
    // the next message.
    const struct {
        std::string datagram;
        const char* line;
    } cases[] = {
        {Message(0x8198, 1, 0), "WM_PAYMENT_RESULT success (1, 0)"},
        {Message(0x8198, 0, 1), "WM_PAYMENT_RESULT failure (0, 1)"},
        {Message(0x8198, 1, 1), "unknown message 0x8198 (1, 1)"},
        {Message(0x8199, 0, 1), "unknown message 0x8199 (0, 1)"},
        {Message(0x8198, 1, 0) + "x", "unknown message of 13 bytes"},
        {"abc", "unknown message of 3 bytes"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SendDatagram(path_, c.datagram));
        const auto line = listener->WaitForLine("");
        ASSERT_TRUE(line) << c.line;
        // rfind from position 0 is a prefix test: the line has to begin with the expected text and
        // may go on after it.
        EXPECT_EQ(line->rfind(c.line, 0), 0u) << *line;
    }

    listener->Signal(SIGTERM);
    EXPECT_EQ(listener->WaitForExit(), 0);
    // symlink_status does not follow links, so anything left at the path would be seen, even a
    // dangling link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path_)));
}

TEST_F(Dispatcher, OnceExitsAfterTheFirstMessage) {
    // The timeout bounds the test: if the message were lost, the listener would exit with 1
    // instead of waiting on.
    auto listener = Start({"--path", path_, "--once", "--timeout", "3"});
    ASSERT_TRUE(listener->WaitForLine("listening on"));
    ASSERT_TRUE(SendDatagram(path_, Message(WM_PAYMENT_RESULT, 0, 1)));
    EXPECT_EQ(listener->WaitForExit(), 0);
    EXPECT_NE(listener->Stdout().find("WM_PAYMENT_RESULT failure (0, 1)\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path_)));
}

TEST_F(Dispatcher, TimeoutWithoutMessageExitsOne) {
    // The timeout may be a fraction. Running out of time gives exit code 1, and the socket is
    // removed in this case too.
    auto listener = Start({"--path", path_, "--timeout", "0.3"});
    EXPECT_EQ(listener->WaitForExit(), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path_)));
}

TEST_F(Dispatcher, ReceivesWhatTheProgramPostsOnTheDefaultPath) {
    // The variable is set for the child only. This process needs it as well, because
    // PostPaymentResult runs here and works out the path for itself.
    auto listener = Start({"--once"}, {{"XDG_RUNTIME_DIR", dir_}});
    const std::string expected = dir_ + "/" + kDispatcherTitleUtf8;
    ASSERT_TRUE(listener->WaitForLine("listening on " + expected)) << listener->Stderr();

    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    const bool posted = PostPaymentResult(1, 0).delivered;
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");

    // Checked only after the environment is restored, so a failure cannot carry the changed
    // variable into other tests.
    EXPECT_TRUE(posted);
    EXPECT_EQ(listener->WaitForExit(), 0);
    EXPECT_NE(listener->Stdout().find("WM_PAYMENT_RESULT success (1, 0)"), std::string::npos);
}

TEST_F(Dispatcher, ReplacesItsOwnStaleSocket) {
    // A listener that died without cleaning up leaves its socket file behind.
    const int stale = socket(AF_UNIX, SOCK_DGRAM, 0);
    const sockaddr_un addr = Address(path_);
    ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    // Closing a bound socket does not remove its file, so the path stays occupied with nobody
    // reading from it.
    close(stale);

    auto listener = Start({"--path", path_, "--once"});
    ASSERT_TRUE(listener->WaitForLine("listening on")) << listener->Stderr();
    ASSERT_TRUE(SendDatagram(path_, Message(WM_PAYMENT_RESULT, 1, 0)));
    EXPECT_EQ(listener->WaitForExit(), 0);
}

TEST_F(Dispatcher, LeavesAnythingElseAtThePathAlone) {
    std::ofstream(path_) << "not a socket";
    // The path is taken by a regular file, so the tool must give up with exit code 1 and leave the
    // contents as they were.
    const ToolRun onFile = RunTool({ToolPath("ulkprog-dispatcher"), "--path", path_, "--timeout", "1"});
    EXPECT_EQ(onFile.exitCode, 1);
    EXPECT_NE(onFile.err.find("ulkprog-dispatcher: "), std::string::npos);
    std::ifstream in(path_);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a socket");

    // A socket someone is still reading is not stale either.
    const std::string live = dir_ + "/live";
    auto first = Start({"--path", live, "--once", "--timeout", "3"});
    ASSERT_TRUE(first->WaitForLine("listening on"));
    const ToolRun second = RunTool({ToolPath("ulkprog-dispatcher"), "--path", live, "--timeout", "1"});
    EXPECT_EQ(second.exitCode, 1);
    // Sent after the second listener has given up. That the first one still receives it shows that
    // its socket was neither removed nor replaced.
    ASSERT_TRUE(SendDatagram(live, Message(WM_PAYMENT_RESULT, 1, 0)));
    EXPECT_EQ(first->WaitForExit(), 0);
    EXPECT_NE(first->Stdout().find("WM_PAYMENT_RESULT success (1, 0)"), std::string::npos);
}

TEST(DispatcherCommandLine, HelpAndBadOptions) {
    const ToolRun help = RunTool({ToolPath("ulkprog-dispatcher"), "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"--path", "--once", "--timeout", "0x8198", "0600"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;

    // Covers an unknown option, a timeout that is no number, zero or negative, options without
    // their value, and a stray argument. Each gives exit code 2, distinct from the 1 of a run that
    // started and failed.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"}, {"--timeout", "soon"}, {"--timeout", "0"}, {"--timeout", "-1"}, {"--timeout"}, {"--path"}, {"x"},
    };
    for (const auto& args : bad) {
        std::vector<std::string> argv = {ToolPath("ulkprog-dispatcher")};
        argv.insert(argv.end(), args.begin(), args.end());
        const ToolRun run = RunTool(argv);
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_NE(run.err.find("ulkprog-dispatcher: "), std::string::npos) << args[0];
    }
}

} // namespace
