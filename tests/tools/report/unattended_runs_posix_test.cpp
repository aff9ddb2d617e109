// The report on a log written for real: the unattended program paid against
// the terminal simulator in several scenarios, one after another in one
// working directory, and the report lists exactly those outcomes.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/notation.h"
#include "shared/dispatcher_message.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

class UnattendedRuns : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.Path().string();
        bin_ = root_ + "/bin";
        work_ = root_ + "/work";
        runtime_ = root_ + "/run";
        state_ = root_ + "/state";
        for (const auto& d : {bin_, work_, runtime_}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
        // A copy of its own, so that the settings beside it are the test's.
        fs::copy_file(std::string(ULK_BINARY_DIR) + "/app/ulkprog", bin_ + "/ulkprog");
        // The dispatcher: a socket that takes every outcome posted.
        dispatcher_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = runtime_ + "/" + kDispatcherTitleUtf8;
        ASSERT_LT(path.size(), sizeof addr.sun_path) << path;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(bind(dispatcher_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    }
    void TearDown() override { close(dispatcher_); }

    // One unattended payment against a simulator playing `scenario`.
    void Pay(const std::string& scenario, const std::string& timeout, const std::vector<std::string>& args) {
        ChildProcess terminal({ToolPath("ulkprog-termsim"), "--port", "0", "--scenario", scenario, "--terminal-id",
                               "TERM0001", "--confirm-wait-ms", "500", "--once"});
        const auto line = terminal.WaitForLine("listening on");
        ASSERT_TRUE(line.has_value()) << terminal.Stderr();
        const std::string port = line->substr(line->rfind(':') + 1);
        {
            std::ofstream ini(bin_ + "/Ulkprog.ini");
            ini << "[Basic]\r\nTerminalIP=127.0.0.1\r\nTerminalPort=" << port << "\r\nTimeout=" << timeout << "\r\n";
        }
        RunUlkprog(args);
    }

    void RunUlkprog(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/bin/sh", "-c", shellPrefix_ + "cd \"$0\" && exec \"$@\"", work_,
                                         bin_ + "/ulkprog"};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess run(argv, {{"XDG_RUNTIME_DIR", runtimeForRun_.empty() ? runtime_ : runtimeForRun_},
                                {"XDG_STATE_HOME", state_},
                                {"LC_ALL", "C.UTF-8"}});
        // 0 success, 1 failure known, 2 outcome unknown: each run here ends in one of them.
        const std::optional<int> status = run.WaitForExit(std::chrono::milliseconds(15000));
        ASSERT_TRUE(status && *status >= 0 && *status <= 2) << run.Stderr();
    }

    ToolRun Report(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", work_,
                                         ToolPath("ulkprog-report")};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.begin() + 5, "--no-user-folder");
        return RunTool(argv, std::chrono::milliseconds(10000));
    }

    ScratchDir scratch_{"report-e2e"};
    std::string root_, bin_, work_, runtime_, state_;
    std::string shellPrefix_;   // run before the program, in its shell
    std::string runtimeForRun_; // XDG_RUNTIME_DIR of the runs, when not runtime_
    int dispatcher_ = -1;
};

} // namespace

TEST_F(UnattendedRuns, ReportListsEachOutcomeWithItsAmountAndCode) {
    Pay("approve", "3", {"15", "0123456789"});
    Pay("decline", "3", {"20,50", "", "2"});
    // Its answer counts although the terminal closes right after sending it.
    Pay("final-then-half-close", "3", {"25"});
    Pay("no-answer", "0.6", {"30"});
    Pay("close-after-ack", "3", {"40", "777"});
    RunUlkprog({"1e400"}); // refused: nothing is sent, so nothing is reported

    const ToolRun csv = Report({"--csv"});
    ASSERT_EQ(csv.exitCode, 1) << csv.err; // two are in doubt
    EXPECT_EQ(csv.err, "");
    std::vector<std::string> rows;
    std::size_t at = 0;
    for (std::size_t end; (end = csv.out.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string row = csv.out.substr(at, end - at);
        // date and time first; the rest is fixed by the runs
        std::size_t second = row.find(',', row.find(',') + 1);
        rows.push_back(row.substr(second + 1));
    }
    EXPECT_EQ(rows,
              (std::vector<std::string>{
                  "kind,amount,vs,cashback,terminal,code,authorization,outcome,doubt,undo,linked,note,told,no_undo",
                  "payment,15.00,0123456789,,TERM0001,0,123456,approved,,,,,success,",
                  "payment,20.50,,2.00,TERM0001,51,,declined,,,,,failure,",
                  "payment,25.00,,,TERM0001,0,123456,approved,,,,,success,",
                  "payment,30.00,,,,,,no-final-answer,no final answer,,,,failure,no code to undo it by",
                  "payment,40.00,777,,TERM0001,,,no-final-answer,no final answer,,,,failure,no code to undo it by",
              }))
        << csv.out;

    const ToolRun table = Report({"--in-doubt"});
    EXPECT_EQ(table.exitCode, 1);
    EXPECT_EQ(table.out.find("15.00  0123456789"), std::string::npos) << table.out; // approved rows hidden
    EXPECT_NE(table.out.find("in doubt: no final answer"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("approved payments: 2, total 40.00\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("declined: 1\n"), std::string::npos) << table.out;
    EXPECT_NE(
        table.out.find("in doubt: 2 (no final answer 2, approved but not confirmed 0, ambiguous 0, not read back 0, "
                       "not as told 0)\n"),
        std::string::npos)
        << table.out;
}

// A file size limit (ulimit -f) reached while the request's line is written:
// the run is not killed by SIGXFSZ, it still posts its outcome, the line's
// whole text is in a fallback file, and the report lists the payment once.
TEST_F(UnattendedRuns, FileSizeLimitCutsTheRequestLineYetTheRunPostsAndIsReported) {
    // The day's file already holds 480 bytes; the limit is 512 (one block).
    const std::time_t now = std::time(nullptr);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", std::localtime(&now));
    const std::string daily = work_ + "/Komunikace" + day + ".log";
    {
        std::ofstream earlier(daily, std::ios::binary);
        for (int k = 0; k < 20; ++k) earlier << "00:00:00 server> <ACK>\r\n"; // 20 x 24 bytes
    }
    shellPrefix_ = "ulimit -f 1 && ";
    Pay("approve", "3", {"15", "0123456789"});
    shellPrefix_.clear();

    char buffer[64];
    const ssize_t n = recv(dispatcher_, buffer, sizeof buffer, MSG_DONTWAIT);
    const DispatcherMessage::Datagram success = DispatcherMessage::PaymentResult({1, 0}).Encode();
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0),
              std::string(success.begin(), success.end()));
    EXPECT_EQ(fs::file_size(daily), 512u);
    bool requestInAFallback = false;
    for (const auto& entry : fs::directory_iterator(work_)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Each fallback file opens with the run's own line; every line names the run.
        const std::string tag = text.substr(0, text.find("] ") + 2);
        if (entry.path().filename().string().size() > 26 && tag.starts_with("[") &&
            text.starts_with(tag + "run> pid ") &&
            text.find("\r\n" + tag.substr(0, tag.size() - 2) + " 127.0.0.1:") != std::string::npos &&
            text.find("] client> <STX>B001        ") != std::string::npos &&
            text.find("<FS>B1500<FS>T00<FS>S0123456789<ETX>\r\n") != std::string::npos)
            requestInAFallback = true;
    }
    EXPECT_TRUE(requestInAFallback);

    const ToolRun csv = Report({"--csv"});
    EXPECT_EQ(csv.exitCode, 0) << csv.out << csv.err;
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 2) << csv.out; // the header and one row
    EXPECT_NE(csv.out.find(",payment,15.00,0123456789,,TERM0001,0,123456,approved,,,,,success,\r\n"), std::string::npos)
        << csv.out;
}

// The environment's text reaches the log (the dispatcher's socket path in
// the result> line) in the log's notation: a path holding CR LF and whole
// log lines of a 999.00 approval forges nothing.
TEST_F(UnattendedRuns, EnvironmentTextInTheLogForgesNoLine) {
    auto frame = [](const std::string& id, const std::string& data) {
        return std::string{kSTX} + "B001" + id + "261218120000" + "0000" +
               HexField(static_cast<std::uint32_t>(data.size())) + HexField(Crc16(data)) + data + kETX;
    };
    // clang-format off
    const std::string request = frame("        ", "\x1C" "B99900\x1CT00");
    const std::string forged = "\r\n12:00:00 run> pid 1 args 1: \"999\"\r\n12:00:00 client> " + Konvert(request) +
                               "\r\n12:00:00 server> " + Konvert(frame("TERM0001", "\x1CR000\x1C" "F999999")) +
                               "\r\n12:00:00 client> " + Konvert(frame("TERM0001", "")) +
                               "\r\n12:00:00 result> success (1, 0) exit 0, delivered: taken\r\n";
    // clang-format on
    runtimeForRun_ = runtime_ + forged;
    Pay("decline", "3", {"15"});
    runtimeForRun_.clear();

    const ToolRun csv = Report({"--csv"});
    EXPECT_EQ(csv.exitCode, 0) << csv.out << csv.err;
    EXPECT_EQ(csv.out.find("999"), std::string::npos) << csv.out;
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 2) << csv.out; // the header and one row
    EXPECT_NE(csv.out.find(",payment,15.00,,,TERM0001,51,,declined,,,,,not delivered,\r\n"), std::string::npos)
        << csv.out;
}
