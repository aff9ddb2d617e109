// The Linux dispatcher example as an integrator runs it: the example starts a
// copy of ulkprog that has its Ulkprog.ini beside it, against the terminal
// simulator following one of the example scripts, and prints its verdict.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "support/child_process.h"
#include "support/frames.h"
#include "support/loopback_peer.h"
#include "support/scratch_dir.h"

namespace {

const std::string kUnknown = "unknown \xE2\x80\x94 run the report (ulkprog-report)";

class DispatcherExample : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.Path().string();
        for (const char* d : {"/bin", "/work", "/run"}) ASSERT_EQ(mkdir((root_ + d).c_str(), 0700), 0);
        const std::string built = std::string(ULK_BINARY_DIR) + "/app/ulkprog";
        ASSERT_EQ(std::system(("cp '" + built + "' '" + root_ + "/bin/ulkprog'").c_str()), 0);
    }
    void TearDown() override { terminal_.reset(); }

    struct Verdict {
        std::optional<int> exitCode;
        std::string line;
    };

    // One payment through the example against the simulator following `script`.
    Verdict Pay(const std::string& script) {
        terminal_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{ToolPath("ulkprog-termsim"), "--port", "0", "--once", "--script",
                                     std::string(ULK_EXAMPLES_DIR) + "/scripts/" + script});
        const auto listening = terminal_->WaitForLine("listening on");
        EXPECT_TRUE(listening) << terminal_->Stderr();
        if (!listening) return {};
        const std::string port = listening->substr(listening->rfind(':') + 1);
        std::ofstream(root_ + "/bin/Ulkprog.ini")
            << "[Basic]\r\nTerminalIP=127.0.0.1\r\nTerminalPort=" << port << "\r\nTimeout=1\r\n";

        ChildProcess example({"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", root_ + "/work",
                              std::string(ULK_BINARY_DIR) + "/examples/dispatcher-example", root_ + "/bin/ulkprog",
                              "15", "0123456789"},
                             {{"XDG_RUNTIME_DIR", root_ + "/run"}, {"LC_ALL", "C.UTF-8"}});
        Verdict v;
        v.exitCode = example.WaitForExit(std::chrono::milliseconds(20000));
        v.line = example.Stdout();
        if (!v.line.empty() && v.line.back() == '\n') v.line.pop_back();
        EXPECT_EQ(example.Stderr(), "");
        return v;
    }

    ScratchDir scratch_{"example"};
    std::string root_;
    std::unique_ptr<ChildProcess> terminal_;
};

TEST_F(DispatcherExample, ApprovedPaymentIsApproved) {
    const Verdict v = Pay("approve.txt");
    EXPECT_EQ(v.line, "approved");
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_TRUE(terminal_->WaitForLine("confirmation received")) << terminal_->Stdout();
}

// A decline is a failure message and ulkprog's exit status 1: a known failure.
TEST_F(DispatcherExample, DeclinedPaymentIsDeclined) {
    const Verdict v = Pay("decline.txt");
    EXPECT_EQ(v.line, "declined");
    EXPECT_EQ(v.exitCode, 1);
}

TEST_F(DispatcherExample, SilentTerminalLeavesTheOutcomeUnknown) {
    const Verdict v = Pay("never-answer.txt");
    EXPECT_EQ(v.line, kUnknown);
    EXPECT_EQ(v.exitCode, 2);
}

// A decline and an approval in one write: ulkprog posts failure at once and
// then reverses the approval, which the terminal answers 11 s later, past
// the example's fixed 10 s it once waited. It waits Timeout and the
// reversal's time after the message, so it reads the exit status 1.
TEST_F(DispatcherExample, WaitsForTheReversalAfterTheMessage) {
    LoopbackPeer peer;
    std::ofstream(root_ + "/bin/Ulkprog.ini")
        << "[Basic]\r\nTerminalIP=127.0.0.1\r\nTerminalPort=" << peer.Port() << "\r\nTimeout=12\r\n";
    ChildProcess example({"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", root_ + "/work",
                          std::string(ULK_BINARY_DIR) + "/examples/dispatcher-example", root_ + "/bin/ulkprog", "15"},
                         {{"XDG_RUNTIME_DIR", root_ + "/run"}, {"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(peer.Accept(10000));
    ASSERT_FALSE(peer.ReadAcceptedFrame(5000).empty());
    peer.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "051") + AnswerFrame("TERM0001", "000", "123456", true));
    ASSERT_TRUE(peer.Accept(10000));
    ASSERT_NE(peer.ReadAcceptedFrame(5000).find("F123456"), std::string::npos);
    usleep(11 * 1000 * 1000);
    peer.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "900001", true));
    EXPECT_EQ(example.WaitForExit(std::chrono::milliseconds(20000)), 1);
    EXPECT_EQ(example.Stdout(), "declined\n");
}

} // namespace
