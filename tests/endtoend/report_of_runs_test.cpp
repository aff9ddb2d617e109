// The report on the log of a real unattended run: the program pays against a
// scripted terminal on 127.0.0.1, and the report read from its working
// directory says what the run decided, reversal and all.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "shared/dispatcher_message.h"
#include "support/child_process.h"
#include "support/childs_connection_posix.h"
#include "support/csv_cells.h"
#include "support/loopback_peer.h"
#include "support/scratch_dir.h"

namespace {

const FrameTime kFrameTime{2014, 5, 26, 12, 43, 28};

std::string TerminalFrameOf(const std::string& data) {
    return BuildFrame("TERM0001", HexField(static_cast<std::uint32_t>(data.size())), HexField(Crc16(data)), data,
                      kFrameTime)
        .bytes;
}
const std::string kAck = BuildFrame("TERM0001", "0000", "A5A5", "", kFrameTime).bytes;
const std::string kPaymentApproval = TerminalFrameOf("\x1CR000\x1C"
                                                     "F123456");
const std::string kDecline = TerminalFrameOf("\x1CR051");
const std::string kReversalApproval = TerminalFrameOf("\x1CR000\x1C"
                                                      "F654321");
constexpr std::size_t kConfirmationBytes = 38;

class ReportOfRuns : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.Path().string();
        bin_ = root_ + "/bin";
        work_ = root_ + "/work";
        runtime_ = root_ + "/run";
        for (const auto& d : {bin_, work_, runtime_}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
        const std::string built = std::string(ULK_BINARY_DIR) + "/app/ulkprog";
        ASSERT_EQ(std::system(("cp '" + built + "' '" + bin_ + "/ulkprog'").c_str()), 0);
        dispatcher_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = runtime_ + "/" + kDispatcherTitleUtf8;
        ASSERT_LT(path.size(), sizeof addr.sun_path);
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(dispatcher_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    void TearDown() override { ::close(dispatcher_); }

    std::unique_ptr<ChildProcess> Start(LoopbackPeer& peer, const std::vector<std::string>& args,
                                        const std::vector<std::string>& settings) {
        {
            std::ofstream ini(bin_ + "/Ulkprog.ini");
            ini << "[Basic]\r\n";
            for (const std::string& line : settings) ini << line << "\r\n";
            ini << "TerminalIP=127.0.0.1\r\nTerminalPort=" << peer.Port() << "\r\nTimeout=3\r\n";
        }
        std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", work_, bin_ + "/ulkprog"};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<ChildProcess>(argv,
                                              ChildProcess::Env{{"XDG_RUNTIME_DIR", runtime_}, {"LC_ALL", "C.UTF-8"}});
    }

    // Each row as "kind amount code authorization outcome | doubt | undo |
    // told", the undo from its "--reverse".
    std::vector<std::string> ReportRows(int& status) {
        const ToolRun r = RunTool({"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", work_, ToolPath("ulkprog-report"),
                                   "--no-user-folder", "--csv"},
                                  std::chrono::milliseconds(10000));
        EXPECT_EQ(r.err, "");
        status = r.exitCode.value_or(-1);
        std::vector<std::string> rows;
        std::size_t at = r.out.find("\r\n"); // after the header
        for (std::size_t end; at != std::string::npos && (end = r.out.find("\r\n", at + 2)) != std::string::npos;
             at = end) {
            const std::vector<std::string> c = CsvCells(r.out.substr(at + 2, end - at - 2));
            if (c.size() < 16) {
                rows.push_back("short row: " + r.out.substr(at + 2, end - at - 2));
                continue;
            }
            const std::size_t reverse = c[11].find("--reverse ");
            const std::string undo = reverse == std::string::npos ? c[11] : c[11].substr(reverse);
            rows.push_back(c[2] + " " + c[3] + " " + c[7] + " " + c[8] + " " + c[9] + " | " + c[10] + " | " + undo +
                           " | " + c[14]);
        }
        return rows;
    }

    std::string Log() const {
        std::system(("cat '" + work_ + "'/Komunikace*.log > '" + root_ + "/all.log' 2>/dev/null").c_str());
        std::ifstream in(root_ + "/all.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    ScratchDir scratch_{"report-of-runs"};
    std::string root_, bin_, work_, runtime_;
    int dispatcher_ = -1;
};

void ResetOnClose(int fd) {
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

// The approval arrives with a reset while the run is held, so its
// confirmation meets the reset and is not written.
void ApproveAndResetBeforeTheConfirmation(LoopbackPeer& peer, ChildProcess& child) {
    ASSERT_TRUE(peer.Accept(15000));
    ASSERT_FALSE(peer.ReadAcceptedFrame(15000).empty());
    child.Signal(SIGSTOP);
    peer.Send(kAck + kPaymentApproval);
    ResetOnClose(peer.AcceptedFd());
    peer.CloseAccepted();
    // Let go only once the reset has reached the child, after the approval.
    ASSERT_TRUE(ResetArrived(child, peer.Port()));
    child.Signal(SIGCONT);
}

// The reversal's connection: its request is read, then `answer` is played.
void OnTheReversal(LoopbackPeer& peer, const std::function<void()>& answer) {
    ASSERT_TRUE(peer.Accept(15000));
    ASSERT_NE(peer.ReadAcceptedFrame(15000).find("F123456\x1CT10"), std::string::npos);
    answer();
}

} // namespace

// What the run decides of its request and of the reversal it sends, the
// report says too; every run here told the dispatcher failure.
TEST_F(ReportOfRuns, TheReportAgreesWithTheRunOnItsReversal) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> settings;
        std::function<void(LoopbackPeer&, ChildProcess&)> play;
        int runStatus;
        int reportStatus;
        std::vector<std::string> rows;
    };
    auto repeatOnTheReversal = [](bool ownAnswer) {
        return [ownAnswer](LoopbackPeer& peer, ChildProcess& child) {
            ApproveAndResetBeforeTheConfirmation(peer, child);
            OnTheReversal(peer, [&] {
                usleep(400 * 1000);
                peer.Send(kPaymentApproval); // the payment's approval again, never the reversal's answer
                EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 1, 500), "");
                if (!ownAnswer) return;
                peer.Send(kAck + kReversalApproval);
                EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), kConfirmationBytes, 5000).size(), kConfirmationBytes);
            });
        };
    };
    auto declineThenApproval = [](bool reversed) {
        return [reversed](LoopbackPeer& peer, ChildProcess&) {
            ASSERT_TRUE(peer.Accept(15000));
            ASSERT_FALSE(peer.ReadAcceptedFrame(15000).empty());
            peer.Send(kAck + kDecline + kPaymentApproval);
            if (!reversed) return;
            OnTheReversal(peer, [&] {
                peer.Send(kAck + kReversalApproval);
                EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), kConfirmationBytes, 5000).size(), kConfirmationBytes);
            });
        };
    };
    const std::vector<Case> cases = {
        {"the payment's approval again, then nothing",
         {"15", "0123456789"},
         {},
         repeatOnTheReversal(false),
         2,
         1,
         {"payment 15.00 0 123456 approved-not-confirmed | approved, not confirmed | --reverse 123456 15.00 | failure",
          "reversal 15.00   no-final-answer | no final answer |  | failure"}},
        {"the payment's approval again, then the reversal's",
         {"15", "0123456789"},
         {},
         repeatOnTheReversal(true),
         1,
         0,
         {"payment 15.00 0 123456 reversed |  |  | failure", "reversal 15.00 0 654321 approved |  |  | failure"}},
        {"a decline, then an approval, reversed",
         {"15", "0123456789"},
         {},
         declineThenApproval(true),
         1,
         0,
         {"payment 15.00 51  reversed |  |  | failure", "reversal 15.00 0 654321 approved |  |  | failure"}},
        {"a decline, then an approval, left",
         {"15", "0123456789"},
         {"ReverseUnconfirmed=no"},
         declineThenApproval(false),
         2,
         1,
         {"payment 15.00 51  not-read-back | final answers differ | --reverse 123456 15.00 | failure"}},
        // A reversal of its own: the approval it names, sent on its
        // connection, is that approval again.
        {"ulkprog --reverse answered by the approval it names",
         {"--reverse", "123456", "15"},
         {},
         [](LoopbackPeer& peer, ChildProcess&) {
             ASSERT_TRUE(peer.Accept(15000));
             ASSERT_FALSE(peer.ReadAcceptedFrame(15000).empty());
             peer.Send(kAck + kPaymentApproval);
             EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 1, 500), "");
         },
         2,
         1,
         {"reversal 15.00   no-final-answer | no final answer |  | failure"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer peer;
        const auto child = Start(peer, c.args, c.settings);
        c.play(peer, *child);
        EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(10000)), c.runStatus);
        int status = -1;
        EXPECT_EQ(ReportRows(status), c.rows);
        EXPECT_EQ(status, c.reportStatus);
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}

// What the log writes in place of bytes (a count of frames left out, a
// control byte as "<0xNN>") reads back: the run's approval stays approved.
TEST_F(ReportOfRuns, LeftOutFramesAndControlBytesReadBack) {
    struct Case {
        const char* name;
        std::string beforeTheAnswer;
        std::string answer;
        const char* logged; // what the log holds in place of bytes
    };
    // Status frames beyond the log's bound of frames (4 MiB), then the answer.
    std::string flood;
    const std::string status = TerminalFrameOf("\x1CS1");
    while (flood.size() < (5u << 20)) flood += status;
    const std::vector<Case> cases = {
        {"frames not logged", kAck + flood, kPaymentApproval, " frames not logged)\r\n"},
        {"control bytes in the answer", kAck,
         TerminalFrameOf("\x1CR000\x1C"
                         "F123456\x1CX\x0B\x01\x7F\x85"),
         "<FS>X<0x0B><0x01><0x7F><0x85><ETX>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer peer;
        // A time-out the run never reaches, however slowly it takes the
        // flood in (an unoptimised sanitizer build, a busy machine).
        const auto child = Start(peer, {"15", "0123456789"}, {"Timeout=60"});
        ASSERT_TRUE(peer.Accept(15000));
        ASSERT_FALSE(peer.ReadAcceptedFrame(15000).empty());
        ASSERT_TRUE(peer.Send(c.beforeTheAnswer));
        ASSERT_TRUE(peer.Send(c.answer));
        EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), kConfirmationBytes, 30000).size(), kConfirmationBytes);
        peer.CloseAccepted();
        EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(30000)), 0);
        EXPECT_NE(Log().find(c.logged), std::string::npos);
        int reportStatus = -1;
        EXPECT_EQ(ReportRows(reportStatus),
                  std::vector<std::string>{"payment 15.00 0 123456 approved |  |  | success"});
        EXPECT_EQ(reportStatus, 0);
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}
