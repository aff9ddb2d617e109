// The unattended payment as the dispatcher runs it: `ulkprog` as a child
// process with its settings beside a copy of the executable, against the
// terminal simulator, reporting to a dispatcher socket of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "protocol/frame.h"
#include "protocol/notation.h"
#include "protocol/requests.h"
#include "shared/dispatcher_message.h"
#include "support/child_process.h"
#include "support/childs_connection_posix.h"
#include "support/scratch_dir.h"
#include "support/slow_to_accept.h"
#include "system/socket_calls.h"

namespace {

// A system's text as the log writes it: in the log's notation, each blank a token.
std::string LogNotationOf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == ' ' ? std::string("<SPC>") : std::string(1, c);
    return out;
}

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Stands where the dispatcher program would: a datagram socket at its path.
class DispatcherSocket {
public:
    explicit DispatcherSocket(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    }
    ~DispatcherSocket() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    std::vector<DispatcherMessage> Take() {
        std::vector<DispatcherMessage> all;
        char buf[64];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0) break;
            const auto message = DispatcherMessage::Decode(std::string_view(buf, static_cast<std::size_t>(n)));
            EXPECT_TRUE(message) << n << " bytes";
            if (message) all.push_back(*message);
        }
        return all;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

class UnattendedTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.Path().string();
        bin_ = root_ + "/bin";
        work_ = root_ + "/work";
        runtime_ = root_ + "/run";
        for (const auto& d : {bin_, work_, runtime_}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
        const std::string built = std::string(ULK_BINARY_DIR) + "/app/ulkprog";
        ASSERT_EQ(std::system(("cp '" + built + "' '" + bin_ + "/ulkprog'").c_str()), 0);
    }
    void TearDown() override { terminal_.reset(); }

    // Starts the simulator; returns its port.
    int StartTerminal(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {ToolPath("ulkprog-termsim"), "--port", "0", "--confirm-wait-ms", "1500"};
        argv.insert(argv.end(), options.begin(), options.end());
        terminal_ = std::make_unique<ChildProcess>(argv);
        const auto line = terminal_->WaitForLine("listening on");
        EXPECT_TRUE(line.has_value()) << terminal_->Stderr();
        if (!line) return 0;
        return std::atoi(line->substr(line->rfind(':') + 1).c_str());
    }

    // `more` ("Key=value") comes first, and the first of a key wins.
    void WriteSettings(const std::string& ip, int port, const std::string& timeout,
                       const std::vector<std::string>& more = {}) {
        std::ofstream ini(bin_ + "/Ulkprog.ini");
        ini << "[Basic]\r\n";
        for (const std::string& line : more) ini << line << "\r\n";
        ini << "TerminalIP=" << ip << "\r\nTerminalPort=" << port << "\r\nTimeout=" << timeout << "\r\n";
    }

    std::string DispatcherPath() const { return runtime_ + "/" + kDispatcherTitleUtf8; }

    struct Run {
        std::optional<int> exitCode;
        std::string out, err;
        double seconds = 0;
    };

    Run RunPayment(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", work_, bin_ + "/ulkprog"};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto start = Clock::now();
        ChildProcess child(argv, {{"XDG_RUNTIME_DIR", runtime_}, {"LC_ALL", "C.UTF-8"}});
        Run r;
        r.exitCode = child.WaitForExit(std::chrono::milliseconds(15000));
        r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        r.out = child.Stdout();
        r.err = child.Stderr();
        return r;
    }

    // Every log file of the working directory, in file-name order.
    std::string Log() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(work_, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("Komunikace", 0) == 0 && name.ends_with(".log")) names.push_back(entry.path().string());
        }
        std::sort(names.begin(), names.end());
        std::string all;
        for (const std::string& name : names) all += ReadFile(name);
        return all;
    }

    // Waits until the log holds `needle`; false when the hang guard ran out first.
    bool WaitForLog(const std::string& needle, std::chrono::seconds guard = std::chrono::seconds(10)) const {
        const auto until = Clock::now() + guard;
        while (Log().find(needle) == std::string::npos) {
            if (Clock::now() >= until) return false;
            usleep(10 * 1000);
        }
        return true;
    }

    // What the simulator printed after the run, once it reported the confirmation wait's end.
    std::string TerminalOutput(const char* until) {
        if (terminal_) terminal_->WaitForLine(until, std::chrono::milliseconds(10000));
        return terminal_ ? terminal_->Stdout() : "";
    }

    ScratchDir scratch_{"e2e"};
    std::string root_, bin_, work_, runtime_;
    std::unique_ptr<ChildProcess> terminal_;
};

// The log's lines without their time of day ("<long time> " ends at the first blank before the kind).
std::vector<std::string> LogKinds(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = log.substr(at, end - at);
        std::size_t kind = std::string::npos;
        for (const char* k : {" run> ", " result> ", " client> ", " server> ", " unsent> "}) {
            kind = std::min(kind, line.find(k));
        }
        lines.push_back(kind == std::string::npos ? line : line.substr(kind + 1));
    }
    return lines;
}

// A run that sent nothing logs only where it began and how it ended.
void ExpectNothingSentIn(const std::string& log, const std::string& pidAndArgs) {
    const std::vector<std::string> lines = LogKinds(log);
    ASSERT_EQ(lines.size(), 2u) << log;
    EXPECT_EQ(lines[0].rfind("run> pid ", 0), 0u) << log;
    EXPECT_NE(lines[0].find(pidAndArgs), std::string::npos) << log;
    EXPECT_EQ(lines[1].rfind("result> failure (0, 1) exit 1, ", 0), 0u) << log;
}

// A time-out no run reaches within the tests' guard on its end (15 s): a run
// that ends has ended on what the terminal did, however slow the machine.
const char* const kFarOffTimeout = "60";

const DispatcherMessage kSuccess = DispatcherMessage::PaymentResult(kPaymentSucceeded);
const DispatcherMessage kFailure = DispatcherMessage::PaymentResult(kPaymentFailed);

void ExpectPosted(const std::vector<DispatcherMessage>& got, const DispatcherMessage& want) {
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, want.message);
    EXPECT_EQ(got[0].wParam, want.wParam);
    EXPECT_EQ(got[0].lParam, want.lParam);
}

} // namespace

struct ScenarioCase {
    const char* name;
    std::vector<std::string> options;
    bool success;
    int exitStatus;                       // 0 success, 1 failure known, 2 outcome at the terminal unknown
    std::string reason;                   // the result> line's last words
    std::string confirmedId = "TERM0001"; // eight spaces when the answer came before any acknowledgement
    std::string timeout = kFarOffTimeout; // only the case of no answer waits for it
};

void PrintTo(const ScenarioCase& c, std::ostream* os) { *os << c.name; }

class UnattendedScenario : public UnattendedTest, public ::testing::WithParamInterface<ScenarioCase> {};

TEST_P(UnattendedScenario, OutcomeReachesTheDispatcher) {
    const ScenarioCase& c = GetParam();
    const int port = StartTerminal(c.options);
    WriteSettings("127.0.0.1", port, c.timeout);
    DispatcherSocket dispatcher(DispatcherPath());

    // Every other case ends before its far-off time-out: a reset or a close
    // before the final answer ends the wait at once, and the reason says which.
    const Run run = RunPayment({"15", "0123456789"});
    ASSERT_EQ(run.exitCode, c.exitStatus) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    ExpectPosted(dispatcher.Take(), c.success ? kSuccess : kFailure);

    const std::string log = Log();
    const std::vector<std::string> lines = LogKinds(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with("; reason: " + c.reason)) << lines.back();
    EXPECT_NE(log.find(" client> <STX>B001        "), std::string::npos) << log;
    EXPECT_NE(log.find("<FS>B1500<FS>T00<FS>S0123456789<ETX>\r\n"), std::string::npos) << log;
    const bool confirmed = log.find(" client> <STX>B001" + c.confirmedId) != std::string::npos &&
                           log.find("A5A5<ETX>\r\n") != std::string::npos;
    EXPECT_EQ(confirmed, c.success) << log;
    if (c.success) {
        EXPECT_NE(
            TerminalOutput("confirmation received").find("confirmation received, identifier '" + c.confirmedId + "'"),
            std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, UnattendedScenario,
    ::testing::Values(
        ScenarioCase{"approve", {"--terminal-id", "TERM0001"}, true, 0, "approved"},
        ScenarioCase{"decline", {"--terminal-id", "TERM0001", "--scenario", "decline"}, false, 1, "declined 51"},
        ScenarioCase{"split", {"--terminal-id", "TERM0001", "--scenario", "split"}, true, 0, "approved"},
        ScenarioCase{"merged", {"--terminal-id", "TERM0001", "--scenario", "merged-ack-final"}, true, 0, "approved"},
        ScenarioCase{"finalThenAck",
                     {"--terminal-id", "TERM0001", "--scenario", "final-then-ack"},
                     true,
                     0,
                     "approved",
                     "        "},
        // No digit after "R": the terminal may have approved.
        ScenarioCase{"badCode", {"--terminal-id", "TERM0001", "--scenario", "bad-code"}, false, 2, "code not readable"},
        ScenarioCase{"reset",
                     {"--terminal-id", "TERM0001", "--scenario", "reset"},
                     false,
                     2,
                     "connection failed (" + std::to_string(ECONNRESET) + " " +
                         LogNotationOf(SystemErrorText(ECONNRESET)) + ")"},
        ScenarioCase{"closeAfterAck",
                     {"--terminal-id", "TERM0001", "--scenario", "close-after-ack"},
                     false,
                     2,
                     "connection closed before a final answer"},
        ScenarioCase{"finalThenHalfClose",
                     {"--terminal-id", "TERM0001", "--scenario", "final-then-half-close"},
                     true,
                     0,
                     "approved"},
        ScenarioCase{
            "overstatedLength", {"--terminal-id", "TERM0001", "--scenario", "overstated-length"}, true, 0, "approved"},
        ScenarioCase{
            "strayFragment", {"--terminal-id", "TERM0001", "--scenario", "stray-fragment"}, true, 0, "approved"},
        // The reset after the confirmation changes nothing: the approval was decided.
        ScenarioCase{"resetAfterConfirmation",
                     {"--terminal-id", "TERM0001", "--scenario", "reset-after-confirmation"},
                     true,
                     0,
                     "approved"},
        // Two final answers in one write: the first one decides.
        ScenarioCase{
            "approvalThenDecline", {"--terminal-id", "TERM0001", "--scenario", "two-finals"}, true, 0, "approved"},
        // A decline, then an approval: the approval is not confirmed, the
        // outcome is unknown, and the reversal of its code (answered the
        // same way, the approval being the payment's again) is declined.
        ScenarioCase{"declineThenApproval",
                     {"--terminal-id", "TERM0001", "--scenario", "two-finals", "--code", "51"},
                     false,
                     2,
                     "final answers differ (declined 51, then approved), reversal declined 51"},
        // An approval without its ETX, whole by its length and CRC, then an
        // acknowledgement: the same in one write as in two.
        ScenarioCase{
            "noEtxThenAck", {"--terminal-id", "TERM0001", "--scenario", "no-etx-then-ack"}, true, 0, "approved"},
        ScenarioCase{"noEtxThenAckApart",
                     {"--terminal-id", "TERM0001", "--scenario", "no-etx-then-ack-apart"},
                     true,
                     0,
                     "approved"},
        ScenarioCase{"noAnswer",
                     {"--terminal-id", "TERM0001", "--scenario", "no-answer"},
                     false,
                     2,
                     "no final answer in 1.5 s",
                     "TERM0001",
                     "1.5"}),
    [](const auto& info) { return std::string(info.param.name); });

// Refunds and reversals run as the payment does, and send the data block
// that the window's Refund and Reverse commands build from the same texts.
TEST_F(UnattendedTest, RefundsAndReversalsGoOutAsTheWindowBuildsThem) {
    struct Case {
        std::vector<std::string> args;
        RequestKind kind;
        RequestFields fields; // amount, variable symbol, cashback, authorization
    };
    const std::vector<Case> cases = {
        {{"--refund", "15", "0123456789"}, RequestKind::Refund, {"15", "0123456789", "", ""}},
        {{"--refund", "15", "", "5"}, RequestKind::Refund, {"15", "", "", ""}}, // later arguments are ignored
        {{"--reverse", "777001", "12", "2"}, RequestKind::Reversal, {"12", "", "2", "777001"}},
        {{"--reverse", "777001", "12,50"}, RequestKind::Reversal, {"12,50", "", "", "777001"}},
        {{"--reverse", "777001", "12", " "}, RequestKind::Reversal, {"12", "", " ", "777001"}}, // "b0"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const int port = StartTerminal({"--terminal-id", "TERM0001"});
        WriteSettings("127.0.0.1", port, "3");
        DispatcherSocket dispatcher(DispatcherPath());
        const Run run = RunPayment(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        ExpectPosted(dispatcher.Take(), kSuccess);
        const RequestData want = BuildRequestData(c.kind, c.fields);
        ASSERT_EQ(want.refusal, RequestRefusal::None);
        const std::vector<std::string> lines = LogKinds(Log());
        const auto request = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("client> <STX>B001        ", 0) == 0;
        });
        ASSERT_NE(request, lines.end());
        // The header's time differs; length, CRC and data are the window's.
        EXPECT_EQ(request->substr(request->find("<STX>") + 29),
                  "0000" + want.lengthField + want.crcField + Konvert(want.data) + "<ETX>")
            << *request;
        EXPECT_TRUE(lines.back().ends_with("; reason: approved")) << lines.back();
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}

// A reversal without its code or amount, or with a field the window would
// refuse, and a refund without a readable amount: nothing is sent, exit 1.
TEST_F(UnattendedTest, RefusedRefundsAndReversalsSendNothing) {
    const int port = StartTerminal({"--terminal-id", "TERM0001"});
    WriteSettings("127.0.0.1", port, "3");
    const std::vector<std::vector<std::string>> cases = {
        {"--reverse"},
        {"--reverse", ""},
        {"--reverse", "", "12"},
        {"--reverse", "777001"},
        {"--reverse", "777001", ""},
        {"--reverse", "<FS>", "12"},
        {"--reverse", "777001", "-12"},
        {"--refund"},
        {"--refund", "abc"},
        {"--refund", "15", "A\x1C"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size() > 1 ? args[0] + " '" + args[1] + "'" : args[0]);
        DispatcherSocket dispatcher(DispatcherPath());
        const Run run = RunPayment(args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        ExpectPosted(dispatcher.Take(), kFailure);
        ExpectNothingSentIn(Log(), " args " + std::to_string(args.size()) + ":");
        EXPECT_TRUE(LogKinds(Log()).back().ends_with("; reason: refused input")) << Log();
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}

// A terminal that repeats its approval in the same write gets a
// confirmation for each; the outcome is the first answer's.
TEST_F(UnattendedTest, ARepeatedApprovalIsConfirmedEachTime) {
    const int port = StartTerminal({"--terminal-id", "TERM0001", "--scenario", "repeated-approval-together"});
    WriteSettings("127.0.0.1", port, "3");
    DispatcherSocket dispatcher(DispatcherPath());
    const Run run = RunPayment({"15"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ExpectPosted(dispatcher.Take(), kSuccess);
    std::size_t confirmations = 0;
    for (const std::string& l : LogKinds(Log()))
        if (l.rfind("client> <STX>B001TERM0001", 0) == 0 && l.ends_with("A5A5<ETX>")) ++confirmations;
    EXPECT_EQ(confirmations, 2u) << Log();
    EXPECT_TRUE(LogKinds(Log()).back().ends_with("; reason: approved"));
}

// The simulator writes the approval OLD001 of an earlier, unconfirmed
// transaction the moment it accepts, and declines the real payment. Run as
// the dispatcher runs it, with nothing holding either side, the leftover is
// never taken for the answer: declined, no confirmation, one request.
TEST_F(UnattendedTest, ALeftoverApprovalOnAcceptIsNeverConfirmed) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const int port = StartTerminal({"--terminal-id", "TERM0001", "--scenario", "leftover-approval"});
        WriteSettings("127.0.0.1", port, "1.5");
        DispatcherSocket dispatcher(DispatcherPath());

        const Run run = RunPayment({"15", "0123456789"});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        ExpectPosted(dispatcher.Take(), kFailure);

        const std::string log = Log();
        const std::vector<std::string> lines = LogKinds(log);
        std::vector<std::string> sent;
        for (const std::string& l : lines)
            if (l.rfind("client> ", 0) == 0 || l.rfind("unsent> ", 0) == 0) sent.push_back(l);
        ASSERT_EQ(sent.size(), 1u) << log;
        EXPECT_EQ(sent[0].rfind("client> <STX>B001        ", 0), 0u) << log;
        EXPECT_NE(sent[0].find("<FS>B1500<FS>T00<FS>S0123456789<ETX>"), std::string::npos) << log;
        // The leftover was there to see, in the log.
        EXPECT_NE(log.find(" server> <STX>B001TERM0001"), std::string::npos) << log;
        EXPECT_NE(log.find("<FS>FOLD001"), std::string::npos) << log;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("result> failure (0, 1) exit 1, ", 0), 0u) << lines.back();

        // The terminal saw the one request and no confirmation at all.
        const std::string said = TerminalOutput("no confirmation");
        EXPECT_NE(said.find("no confirmation"), std::string::npos) << said;
        EXPECT_EQ(said.find("confirmation received"), std::string::npos) << said;
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}

TEST_F(UnattendedTest, NoAnswerFailsAfterTheTimeOut) {
    const int port = StartTerminal({"--scenario", "no-answer"});
    WriteSettings("127.0.0.1", port, "0.6");
    DispatcherSocket dispatcher(DispatcherPath());
    const Run run = RunPayment({"15"});
    ASSERT_EQ(run.exitCode, 2);
    ExpectPosted(dispatcher.Take(), kFailure);
    EXPECT_GE(run.seconds, 0.6);
    EXPECT_LT(run.seconds, 10.0); // a hang guard: the time-out's end is the only way out
}

TEST_F(UnattendedTest, RefusedConnectionFailsAtOnce) {
    WriteSettings("127.0.0.1", 1, kFarOffTimeout); // nothing listens on port 1
    DispatcherSocket dispatcher(DispatcherPath());
    const Run run = RunPayment({"15"});
    ASSERT_EQ(run.exitCode, 1);
    ExpectPosted(dispatcher.Take(), kFailure);
    ExpectNothingSentIn(Log(), " args 1: \"15\""); // nothing was sent
}

TEST_F(UnattendedTest, AttemptThatCannotStartIsAFailureAndTheProgramEnds) {
    WriteSettings("255.255.255.255", 2050, kFarOffTimeout);
    DispatcherSocket dispatcher(DispatcherPath());
    const Run run = RunPayment({"15"});
    ASSERT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "");
    ExpectPosted(dispatcher.Take(), kFailure);
}

TEST_F(UnattendedTest, WithoutADispatcherTheRunEndsTheSame) {
    const int port = StartTerminal({"--terminal-id", "TERM0001"});
    WriteSettings("127.0.0.1", port, "3");
    const Run run = RunPayment({"15"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(Log().find("A5A5<ETX>"), std::string::npos); // the payment itself went through
}

TEST_F(UnattendedTest, NothingIsPostedToASocketThatIsNotOurOwn) {
    const int port = StartTerminal({"--terminal-id", "TERM0001", "--max-connections", "2"});
    WriteSettings("127.0.0.1", port, "3");
    {
        // A socket of another user at the dispatcher's path.
        DispatcherSocket planted(DispatcherPath());
        if (geteuid() == 0) {
            ASSERT_EQ(chown(planted.Path().c_str(), 65534, 65534), 0);
            const Run run = RunPayment({"15"});
            ASSERT_EQ(run.exitCode, 0);
            EXPECT_TRUE(planted.Take().empty());
        }
    }
    {
        // A plain file at the path stays as it was.
        {
            std::ofstream f(DispatcherPath());
            f << "not a socket";
        }
        const Run run = RunPayment({"15"});
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(ReadFile(DispatcherPath()), "not a socket");
    }
}

TEST_F(UnattendedTest, SettingsAreReadBesideTheExecutableNotTheWorkingDirectory) {
    const int port = StartTerminal({"--terminal-id", "TERM0001"});
    WriteSettings("127.0.0.1", port, "3");
    // A settings file in the working directory pointing nowhere is ignored.
    {
        std::ofstream f(work_ + "/Ulkprog.ini");
        f << "[Basic]\nTerminalIP=\nTerminalPort=1\n";
    }
    DispatcherSocket dispatcher(DispatcherPath());
    const Run run = RunPayment({"15"});
    ASSERT_EQ(run.exitCode, 0);
    ExpectPosted(dispatcher.Take(), kSuccess);
}

TEST(OperatorWindowStart, WithoutADesktopSessionItSaysSoAndExits) {
    const ToolRun run = RunTool({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                 std::string(ULK_BINARY_DIR) + "/app/ulkprog"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("desktop session"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ulkprog AMOUNT"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

// What cannot be sent is a failure at once: the run does not wait its time-out
// for an answer to a request that never went out.
TEST_F(UnattendedTest, NothingSentFailsAtOnce) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Row> rows = {
        {"emptyAmount", {""}},
        {"amountOutOfRange", {"1e400"}},
        {"controlByteInVariableSymbol",
         {"15", "12\x1C"
                "B1"}},
        {"tabInVariableSymbol", {"15", "12\t3"}},
        {"noWindows1250Form", {"15", "\xE6\x97\xA5"}}, // a CJK character in UTF-8
        {"notUtf8", {"15", "\xFF\xFE"}},
        // Amounts are read whole and never below zero; no token in a field.
        {"amountWithCurrency", {"15 K\xC4\x8D"}}, // "15 Kč" in UTF-8
        {"negativeAmount", {"-15"}},
        {"amountOfSpaces", {"  "}},
        {"cashbackNotWhole", {"15", "", "2x"}},
        {"tokenInVariableSymbol", {"15", "<FS>B1"}},
    };
    const int port = StartTerminal({"--terminal-id", "TERM0001"});
    WriteSettings("127.0.0.1", port, kFarOffTimeout);
    for (const Row& r : rows) {
        DispatcherSocket dispatcher(DispatcherPath());
        const Run run = RunPayment(r.args);
        ASSERT_EQ(run.exitCode, 1) << r.name;
        ExpectPosted(dispatcher.Take(), kFailure);
        SCOPED_TRACE(r.name);
        ExpectNothingSentIn(Log(), " args " + std::to_string(r.args.size()) + ":"); // nothing was sent
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
    // Not even a connection was made.
    EXPECT_FALSE(terminal_->WaitForLine("connection 1", std::chrono::milliseconds(200)).has_value());
}

// A time-out the run cannot wait for sends nothing: a request that went out
// with no time for its answer would leave an approval nobody waits for.
TEST_F(UnattendedTest, ATimeOutThatCannotBeWaitedForSendsNothing) {
    struct Row {
        const char* timeout;
        const char* reason;
    };
    const std::vector<Row> rows = {
        {"0", "refused settings (Timeout 0 s, not a positive number of seconds)"},
        {"-3", "refused settings (Timeout -3 s, not a positive number of seconds)"},
        {"-0", "refused settings (Timeout -0 s, not a positive number of seconds)"},
        {"-1e-9", "refused settings (Timeout -1e-09 s, not a positive number of seconds)"},
    };
    const int port = StartTerminal({"--terminal-id", "TERM0001", "--scenario", "no-answer"});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.timeout);
        WriteSettings("127.0.0.1", port, r.timeout);
        DispatcherSocket dispatcher(DispatcherPath());
        const Run run = RunPayment({"15"});
        ASSERT_EQ(run.exitCode, 1);
        ExpectPosted(dispatcher.Take(), kFailure);
        const std::string log = Log();
        ExpectNothingSentIn(log, " args 1:");
        const std::vector<std::string> lines = LogKinds(log);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().ends_with(std::string("; reason: ") + r.reason)) << lines.back();
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
    EXPECT_FALSE(terminal_->WaitForLine("connection 1", std::chrono::milliseconds(200)).has_value());
}

// A Czech variable symbol from a UTF-8 command line reaches the terminal and
// the log in Windows-1250, as the window would send it.
TEST_F(UnattendedTest, ArgumentsAreConvertedToWindows1250) {
    const int port = StartTerminal({"--terminal-id", "TERM0001"});
    WriteSettings("127.0.0.1", port, "3");
    DispatcherSocket dispatcher(DispatcherPath());
    const Run run = RunPayment({"15", "\xC4\x8C"
                                      "en\xC4\x9B"
                                      "k"}); // "Čeněk" in UTF-8
    ASSERT_EQ(run.exitCode, 0);
    ExpectPosted(dispatcher.Take(), kSuccess);
    EXPECT_NE(Log().find("<FS>S\xC8"
                         "en\xEC"
                         "k<ETX>\r\n"),
              std::string::npos)
        << Log();
}

// Stopped while it waits, the run still tells the dispatcher (a failure: the
// outcome is not known), closes and exits with a whole log.
TEST_F(UnattendedTest, StopSignalDuringTheWaitStillPostsFailure) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const int port = StartTerminal({"--scenario", "no-answer"});
        WriteSettings("127.0.0.1", port, "30");
        DispatcherSocket dispatcher(DispatcherPath());
        std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", work_, bin_ + "/ulkprog", "15"};
        ChildProcess child(argv, {{"XDG_RUNTIME_DIR", runtime_}, {"LC_ALL", "C.UTF-8"}});
        // Once the request is in the log, the run is waiting for the answer.
        ASSERT_TRUE(WaitForLog(" client> "));
        ASSERT_NE(Log().find(" client> "), std::string::npos);
        child.Signal(sig);
        // Stopped after sending: the terminal may have done the payment. Its
        // time-out of 30 s is far beyond the guard: the stop ended the wait.
        EXPECT_EQ(child.WaitForExit(std::chrono::milliseconds(15000)), 2) << sig;
        ExpectPosted(dispatcher.Take(), kFailure);
        const std::string log = Log();
        EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}

// The unattended run loads no window system: no GUI library is ever mapped,
// at start or later.
TEST_F(UnattendedTest, LoadsNoGuiLibrary) {
    const int port = StartTerminal({"--terminal-id", "TERM0001"});
    WriteSettings("127.0.0.1", port, "3");
    DispatcherSocket dispatcher(DispatcherPath());
    std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", work_, bin_ + "/ulkprog", "15"};
    ChildProcess child(argv, {{"XDG_RUNTIME_DIR", runtime_}, {"LC_ALL", "C.UTF-8"}, {"LD_DEBUG", "files"}});
    ASSERT_EQ(child.WaitForExit(std::chrono::milliseconds(15000)), 0);
    ExpectPosted(dispatcher.Take(), kSuccess);
    const std::string& loaded = child.Stderr();
    EXPECT_NE(loaded.find("libc.so"), std::string::npos) << "LD_DEBUG reported nothing";
    for (const char* gui : {"libQt6Gui", "libQt6Widgets", "libQt6Core", "libulkprog-qt", "libX11", "libEGL"})
        EXPECT_EQ(loaded.find(gui), std::string::npos) << gui;
}

// The first processor this process may run on: the one its helpers are held
// to, so that a test run held to one processor keeps them there too.
int FirstAllowedCpu() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) return cpu;
    return 0;
}

// The terminal is played here, by the test, against the real program: what it
// writes and when decides the outcome, the exit status and the log's record.
class UnattendedAgainstPeer : public UnattendedTest {
protected:
    // Starts the payment (on one processor, when the system can say so)
    // against the peer.
    std::unique_ptr<ChildProcess> StartPayment(LoopbackPeer& peer, const std::vector<std::string>& moreSettings = {}) {
        WriteSettings("127.0.0.1", peer.Port(), "3", moreSettings);
        std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", work_};
        if (::access("/usr/bin/taskset", X_OK) == 0)
            argv.insert(argv.end(), {"/usr/bin/taskset", "-c", std::to_string(FirstAllowedCpu())});
        argv.insert(argv.end(), {bin_ + "/ulkprog", "15", "0123456789"});
        return std::make_unique<ChildProcess>(argv,
                                              ChildProcess::Env{{"XDG_RUNTIME_DIR", runtime_}, {"LC_ALL", "C.UTF-8"}});
    }
    // The same with the run's own arguments.
    std::unique_ptr<ChildProcess> StartRun(LoopbackPeer& peer, const std::vector<std::string>& args) {
        WriteSettings("127.0.0.1", peer.Port(), "3");
        std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", work_, bin_ + "/ulkprog"};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<ChildProcess>(argv,
                                              ChildProcess::Env{{"XDG_RUNTIME_DIR", runtime_}, {"LC_ALL", "C.UTF-8"}});
    }
};

void ResetOnClose(int fd) {
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

const FrameTime kFrameTime{2014, 5, 26, 12, 43, 28};
const std::string kAck = BuildFrame("TERM0001", "0000", "A5A5", "", kFrameTime).bytes;
// A final answer of TERM0001 with the code (and the authorization 123456 when below 50).
std::string Final(const std::string& code) {
    std::string data = "\x1CR" + code;
    if (code < "050")
        data += "\x1C"
                "F123456";
    return BuildFrame("TERM0001", HexField(static_cast<std::uint32_t>(data.size())), HexField(Crc16(data)), data,
                      kFrameTime)
        .bytes;
}
// An approval of TERM0001 with the authorization code `code`: the reversal's
// own answer names another code than the payment it reverses.
std::string Approval(const std::string& code) {
    const std::string data = "\x1CR000\x1C"
                             "F" +
                             code;
    return BuildFrame("TERM0001", HexField(static_cast<std::uint32_t>(data.size())), HexField(Crc16(data)), data,
                      kFrameTime)
        .bytes;
}

// The terminal writes the approval of an earlier, unconfirmed transaction as
// it accepts, then declines the real request: a known failure, one request
// on the wire and no confirmation. The program is held while its connection
// comes up and the leftover arrives, so it finds both in its connection wait.
TEST_F(UnattendedAgainstPeer, ALeftoverApprovalIsNoAnswer) {
    SlowToAccept terminal;
    LoopbackPeer& peer = terminal.Peer();
    DispatcherSocket dispatcher(DispatcherPath());
    const auto child = StartPayment(peer);
    // Its first connect goes unanswered.
    ASSERT_TRUE(ConnectSent(*child, peer.Port()));
    child->Signal(SIGSTOP);
    terminal.Open();
    ASSERT_TRUE(peer.Accept(15000)) << "the system's second connect never came";
    peer.Send(Final("000"));
    ASSERT_TRUE(WaitForChildsConnection(*child, peer.Port(), [](const auto& c) {
        return c && c->state == kEstablished && c->unread == Final("000").size();
    })) << "the leftover did not reach the held program";
    child->Signal(SIGCONT);
    const std::string request = peer.ReadAcceptedFrame(15000);
    ASSERT_NE(request.find("\x1C"
                           "B1500"),
              std::string::npos);
    peer.Send(kAck + Final("051"));
    EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(15000)), 1);
    EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 1, 200), "");
    EXPECT_EQ(peer.Received(), request);
    ExpectPosted(dispatcher.Take(), kFailure);
    const std::vector<std::string> lines = LogKinds(Log());
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("client> ", 0) == 0; }), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("result> failure (0, 1) exit 1, delivered: ", 0), 0u) << lines.back();
}

// A reset right after the terminal has read the confirmation changes
// nothing: the approval was decided when the confirmation went out.
TEST_F(UnattendedAgainstPeer, AResetAfterTheConfirmationIsStillSuccess) {
    // The terminal's side on the program's processor too, so the reset
    // comes while the program is still handling the answer's events.
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    CPU_SET(FirstAllowedCpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    struct Restore {
        cpu_set_t& set;
        ~Restore() { sched_setaffinity(0, sizeof set, &set); }
    } restore{all};
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        LoopbackPeer peer;
        DispatcherSocket dispatcher(DispatcherPath());
        const auto child = StartPayment(peer);
        ASSERT_TRUE(peer.Accept(15000));
        ASSERT_FALSE(peer.ReadAcceptedFrame(15000).empty());
        peer.Send(kAck + Final("000"));
        EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 38, 15000).size(), 38u);
        ResetOnClose(peer.AcceptedFd());
        peer.CloseAccepted();
        EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(15000)), 0);
        ExpectPosted(dispatcher.Take(), kSuccess);
        const std::vector<std::string> lines = LogKinds(Log());
        ASSERT_GE(lines.size(), 2u);
        // The run's first line names the process and its arguments as received.
        EXPECT_EQ(lines.front().rfind("run> pid ", 0), 0u) << lines.front();
        EXPECT_NE(lines.front().find(" args 2: \"15\" \"0123456789\""), std::string::npos) << lines.front();
        EXPECT_EQ(lines.back().rfind("result> success (1, 0) exit 0, delivered: ", 0), 0u) << lines.back();
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}

// The terminal approves and resets before the program confirms (the run is
// held while the approval and the reset arrive, so the confirmation meets the
// reset): the confirmation's send fails and the log says so.
void ApproveAndResetBeforeTheConfirmation(LoopbackPeer& peer, ChildProcess& child) {
    ASSERT_TRUE(peer.Accept(15000));
    ASSERT_FALSE(peer.ReadAcceptedFrame(15000).empty());
    child.Signal(SIGSTOP);
    peer.Send(kAck + Final("000"));
    ResetOnClose(peer.AcceptedFd());
    peer.CloseAccepted();
    ASSERT_TRUE(ResetArrived(child, peer.Port()));
    child.Signal(SIGCONT);
}

// What the log shows of an approval whose confirmation was not written.
void ExpectConfirmationUnsent(const std::vector<std::string>& lines) {
    const auto unsent = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("unsent> [", 0) == 0 && l.find("] <STX>B001TERM0001") != std::string::npos;
    });
    EXPECT_NE(unsent, lines.end());
    for (const std::string& l : lines) EXPECT_EQ(l.find("client> <STX>B001TERM0001"), std::string::npos) << l;
}

// Nothing reversed when the settings say so, or when the approval has no
// authorization code to name it by: it stays in doubt, exit 2.
TEST_F(UnattendedAgainstPeer, WithoutReversalAnUnwrittenConfirmationIsAnUnknownOutcome) {
    const std::string withoutCode =
        BuildFrame("TERM0001", "0005", HexField(Crc16("\x1CR000")), "\x1CR000", kFrameTime).bytes;
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        std::string approval;
    };
    for (const Case& c : {Case{"turned off", {"ReverseUnconfirmed=0"}, Final("000")},
                          Case{"turned off in words", {"ReverseUnconfirmed= Off"}, Final("000")},
                          Case{"no authorization code", {}, withoutCode}}) {
        SCOPED_TRACE(c.name);
        LoopbackPeer peer;
        DispatcherSocket dispatcher(DispatcherPath());
        const auto child = StartPayment(peer, c.settings);
        ASSERT_TRUE(peer.Accept(15000));
        ASSERT_FALSE(peer.ReadAcceptedFrame(15000).empty());
        child->Signal(SIGSTOP);
        peer.Send(kAck + c.approval);
        ResetOnClose(peer.AcceptedFd());
        peer.CloseAccepted();
        ASSERT_TRUE(ResetArrived(*child, peer.Port()));
        child->Signal(SIGCONT);
        EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(15000)), 2);
        ExpectPosted(dispatcher.Take(), kFailure);
        EXPECT_FALSE(peer.Accept(300)); // no second connection
        const std::vector<std::string> lines = LogKinds(Log());
        ASSERT_GE(lines.size(), 4u);
        ExpectConfirmationUnsent(lines);
        EXPECT_EQ(lines.back().rfind("result> failure (0, 1) exit 2, delivered: ", 0), 0u) << lines.back();
        EXPECT_TRUE(lines.back().ends_with("; reason: confirmation not written")) << lines.back();
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}

// The approval the dispatcher was told failed is reversed on a new
// connection: its code, the same amount, no variable symbol. The dispatcher
// has its message before the reversal goes out. How the terminal answers the
// reversal decides the exit status and the reason's last words.
TEST_F(UnattendedAgainstPeer, AnUnwrittenConfirmationIsReversed) {
    struct Case {
        const char* name;
        std::string answer; // to the reversal; empty: none
        int exitStatus;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"approved", Approval("654321"), 1, "confirmation not written, reversed"},
        {"declined", Final("051"), 2, "confirmation not written, reversal declined 51"},
        {"unanswered", "", 2, "confirmation not written, reversal not answered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer peer;
        DispatcherSocket dispatcher(DispatcherPath());
        const auto child = StartPayment(peer);
        ApproveAndResetBeforeTheConfirmation(peer, *child);
        ASSERT_TRUE(peer.Accept(15000));
        const std::string reversal = peer.ReadAcceptedFrame(15000);
        ExpectPosted(dispatcher.Take(), kFailure);
        // clang-format off
        const std::string data = "\x1C" "B1500\x1C" "F123456\x1C" "T10";
        // clang-format on
        EXPECT_EQ(reversal.substr(FrameLayout::kDataOffset), data + "\x03");
        EXPECT_EQ(reversal.substr(FrameLayout::kLengthFieldOffset, 8),
                  HexField(static_cast<std::uint32_t>(data.size())) + HexField(Crc16(data)));
        if (!c.answer.empty()) peer.Send(kAck + c.answer);
        if (c.exitStatus == 1) {
            EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 38, 15000).size(), 38u);
        }
        // Unanswered, the reversal's wait ends with the answer's time-out (3 s).
        EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(15000)), c.exitStatus);
        EXPECT_TRUE(dispatcher.Take().empty()); // told once, before the reversal
        const std::vector<std::string> lines = LogKinds(Log());
        ExpectConfirmationUnsent(
            std::vector<std::string>(lines.begin(), std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                                         return l.find("<FS>T10<ETX>") != std::string::npos;
                                     })));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("result> failure (0, 1) exit " + std::to_string(c.exitStatus) + ", ", 0), 0u)
            << lines.back();
        EXPECT_TRUE(lines.back().ends_with(std::string("; reason: ") + c.reason)) << lines.back();
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}

// A stop request during the reversal's wait ends it at once and leaves the
// payment in doubt.
TEST_F(UnattendedAgainstPeer, AStopDuringTheReversalLeavesThePaymentInDoubt) {
    LoopbackPeer peer;
    DispatcherSocket dispatcher(DispatcherPath());
    const auto child = StartPayment(peer, {"Timeout=30"});
    ApproveAndResetBeforeTheConfirmation(peer, *child);
    ASSERT_TRUE(peer.Accept(15000));
    ASSERT_FALSE(peer.ReadAcceptedFrame(15000).empty());
    child->Signal(SIGTERM);
    // The time-out of 30 s is far beyond the guard: the stop ended the wait.
    EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(15000)), 2);
    ExpectPosted(dispatcher.Take(), kFailure);
    const std::vector<std::string> lines = LogKinds(Log());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with(
        "; reason: confirmation not written, reversal not answered, stopped (signal or window message)"))
        << lines.back();
}

// One run at a time per terminal: while one waits for its answer, a second
// sends nothing, posts failure at once, exits 1 and names the first.
TEST_F(UnattendedAgainstPeer, ASecondRunOnTheSameTerminalSendsNothing) {
    LoopbackPeer peer;
    DispatcherSocket dispatcher(DispatcherPath());
    // The first waits for its answer until the test gives it: its lock is
    // held all through the second run.
    const auto first = StartPayment(peer, {std::string("Timeout=") + kFarOffTimeout});
    ASSERT_TRUE(peer.Accept(15000));
    ASSERT_FALSE(peer.ReadAcceptedFrame(15000).empty());
    const std::string runLine = LogKinds(Log()).front();
    ASSERT_EQ(runLine.rfind("run> pid ", 0), 0u) << runLine;
    const std::string firstPid = runLine.substr(9, runLine.find(' ', 9) - 9);

    // It ends while the first still waits: it did not wait for the lock.
    const Run second = RunPayment({"20"});
    EXPECT_EQ(second.exitCode, 1);
    ExpectPosted(dispatcher.Take(), kFailure);
    EXPECT_FALSE(peer.Accept(200)); // it never connected
    const std::string log = Log();
    EXPECT_NE(log.find("; reason: another run holds the terminal (pid " + firstPid + ")\r\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("<FS>B2000"), std::string::npos) << log;

    // The first goes on undisturbed and pays; after it, the terminal is free.
    peer.Send(kAck + Final("000"));
    EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 38, 15000).size(), 38u);
    EXPECT_EQ(first->WaitForExit(std::chrono::milliseconds(15000)), 0);
    ExpectPosted(dispatcher.Take(), kSuccess);
    const auto third = StartPayment(peer);
    ASSERT_TRUE(peer.Accept(15000));
    EXPECT_FALSE(peer.ReadAcceptedFrame(15000).empty());
}

// Stopped before the request went out (the terminal has not answered the
// connect yet), the run sends nothing, posts failure and says it is known.
TEST_F(UnattendedAgainstPeer, AStopBeforeTheRequestSendsNothing) {
    SlowToAccept terminal;
    DispatcherSocket dispatcher(DispatcherPath());
    const auto child = StartPayment(terminal.Peer());
    // Its run> line is logged once its stop handlers are in place.
    ASSERT_TRUE(WaitForLog(" run> pid "));
    child->Signal(SIGTERM);
    terminal.Open();
    EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(15000)), 1);
    ExpectPosted(dispatcher.Take(), kFailure);
    ExpectNothingSentIn(Log(), " args 2: \"15\" \"0123456789\"");
}

// On the reversal's connection the payment's approval again, the same
// bytes 400 ms after the reversal went out, is no answer to the reversal:
// it is never confirmed, and without the reversal's own answer the payment
// stays in doubt.
TEST_F(UnattendedAgainstPeer, TheUndoneApprovalAgainIsNoAnswerToTheReversal) {
    struct Case {
        const char* name;
        std::string own; // the reversal's own answer after the repeat; empty: none
        int exitStatus;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"repeat only", "", 2, "confirmation not written, reversal not answered (the payment's approval came again)"},
        {"repeat, then the reversal's approval", kAck + Approval("654321"), 1, "confirmation not written, reversed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer peer;
        DispatcherSocket dispatcher(DispatcherPath());
        const auto child = StartPayment(peer);
        ApproveAndResetBeforeTheConfirmation(peer, *child);
        ASSERT_TRUE(peer.Accept(5000));
        ASSERT_NE(peer.ReadAcceptedFrame(5000).find("F123456\x1CT10"), std::string::npos);
        usleep(400 * 1000);
        peer.Send(Final("000"));
        // Nothing answers the repeat: no confirmation comes back for it.
        EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 1, 500), "");
        if (!c.own.empty()) {
            peer.Send(c.own);
            EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 38, 5000).size(), 38u);
        }
        EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(10000)), c.exitStatus);
        ExpectPosted(dispatcher.Take(), kFailure);
        const std::vector<std::string> lines = LogKinds(Log());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("result> failure (0, 1) exit " + std::to_string(c.exitStatus) + ", ", 0), 0u)
            << lines.back();
        EXPECT_TRUE(lines.back().ends_with(std::string("; reason: ") + c.reason)) << lines.back();
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}

// A decline and then an approval in one write: the approval is not
// confirmed, the outcome is unknown, and the approval is reversed as any
// other unconfirmed one (or left in doubt when the settings say so).
TEST_F(UnattendedAgainstPeer, AnApprovalAfterADeclineIsInDoubtAndReversed) {
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        int exitStatus;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"reversed", {}, 1, "final answers differ (declined 51, then approved), reversed"},
        {"not reversed", {"ReverseUnconfirmed=no"}, 2, "final answers differ (declined 51, then approved)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer peer;
        DispatcherSocket dispatcher(DispatcherPath());
        const auto child = StartPayment(peer, c.settings);
        ASSERT_TRUE(peer.Accept(5000));
        ASSERT_FALSE(peer.ReadAcceptedFrame(5000).empty());
        peer.Send(kAck + Final("051") + Final("000"));
        if (c.exitStatus == 1) {
            ASSERT_TRUE(peer.Accept(5000));
            ASSERT_NE(peer.ReadAcceptedFrame(5000).find("\x1C"
                                                        "B1500\x1C"
                                                        "F123456\x1CT10"),
                      std::string::npos);
            peer.Send(kAck + Approval("654321"));
            EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 38, 5000).size(), 38u);
        } else {
            EXPECT_FALSE(peer.Accept(1000)); // no second connection
        }
        EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(10000)), c.exitStatus);
        ExpectPosted(dispatcher.Take(), kFailure);
        const std::vector<std::string> lines = LogKinds(Log());
        // The approval of the payment was never confirmed.
        for (const std::string& l :
             std::vector<std::string>(lines.begin(), std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                                          return l.find("<FS>T10<ETX>") != std::string::npos;
                                      })))
            EXPECT_EQ(l.find("client> <STX>B001TERM0001"), std::string::npos) << l;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("result> failure (0, 1) exit " + std::to_string(c.exitStatus) + ", ", 0), 0u)
            << lines.back();
        EXPECT_TRUE(lines.back().ends_with(std::string("; reason: ") + c.reason)) << lines.back();
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}

// An approval, then another with a different code in the same write: the
// till is told success for the first, confirmed once; the second is a
// second charge, never confirmed, reversed on a new connection by its own
// code. The exit status and the reason say how that reversal ended.
TEST_F(UnattendedAgainstPeer, ASecondApprovalIsReversed) {
    struct Case {
        const char* name;
        std::vector<std::string> settings;
        std::string answer; // to the reversal; empty: no reversal is sent
        int exitStatus;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"reversed", {}, kAck + Approval("777003"), 0, "approved, second approval 654321, reversed"},
        {"declined", {}, kAck + Final("051"), 2, "approved, second approval 654321, reversal declined 51"},
        {"not to be reversed", {"ReverseUnconfirmed=no"}, "", 2, "approved, second approval 654321"},
    };
    // The hang guards are generous: a starved machine starts the run slowly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer peer;
        DispatcherSocket dispatcher(DispatcherPath());
        const auto child = StartPayment(peer, c.settings);
        ASSERT_TRUE(peer.Accept(15000));
        ASSERT_FALSE(peer.ReadAcceptedFrame(15000).empty());
        peer.Send(kAck + Final("000") + Approval("654321"));
        // One confirmation, the first approval's, and the connection closed.
        EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), std::size_t{1} << 20, 15000).size(), 38u);
        if (!c.answer.empty()) {
            ASSERT_TRUE(peer.Accept(15000));
            ASSERT_NE(peer.ReadAcceptedFrame(15000).find("\x1C"
                                                         "B1500\x1C"
                                                         "F654321\x1CT10"),
                      std::string::npos);
            peer.Send(c.answer);
        } else {
            EXPECT_FALSE(peer.Accept(1000)); // no second connection
        }
        EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(15000)), c.exitStatus);
        ExpectPosted(dispatcher.Take(), kSuccess);
        const std::vector<std::string> lines = LogKinds(Log());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("result> success (1, 0) exit " + std::to_string(c.exitStatus) + ", ", 0), 0u)
            << lines.back();
        EXPECT_TRUE(lines.back().ends_with(std::string("; reason: ") + c.reason)) << lines.back();
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}

// The reason tells a reversal that never went out from one that was not
// answered, and an approved reversal whose confirmation was not written.
TEST_F(UnattendedAgainstPeer, TheReasonSaysHowTheReversalEnded) {
    struct Case {
        const char* name;
        // What the terminal does after the payment's approval and reset,
        // with the program held, then once it goes on.
        std::function<void(LoopbackPeer&)> held;
        std::function<void(LoopbackPeer&, ChildProcess&)> after;
        std::string reason;
        std::string approval = Final("000"); // the payment's
    };
    const auto nothing = [](LoopbackPeer&, ChildProcess&) {};
    const std::vector<Case> cases = {
        // An authorization code holding a control byte cannot go into a request.
        {"code not sendable", [](LoopbackPeer&) {}, nothing, "reversal not sent (code not sendable)",
         Approval("12\x7F"
                  "34")},
        {"refused", [](LoopbackPeer& peer) { ::shutdown(peer.ListenerFd(), SHUT_RDWR); }, nothing,
         "reversal not sent (" + std::to_string(ECONNREFUSED) + " " + LogNotationOf(SystemErrorText(ECONNREFUSED)) +
             ")"},
        {"approved, confirmation not written", [](LoopbackPeer&) {},
         [](LoopbackPeer& peer, ChildProcess& child) {
             ASSERT_TRUE(peer.Accept(5000));
             ASSERT_FALSE(peer.ReadAcceptedFrame(5000).empty());
             child.Signal(SIGSTOP);
             peer.Send(kAck + Approval("654321"));
             ResetOnClose(peer.AcceptedFd());
             peer.CloseAccepted();
             ASSERT_TRUE(ResetArrived(child, peer.Port()));
             child.Signal(SIGCONT);
         },
         "reversal approved, not confirmed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer peer;
        DispatcherSocket dispatcher(DispatcherPath());
        const auto child = StartPayment(peer);
        ASSERT_TRUE(peer.Accept(5000));
        ASSERT_FALSE(peer.ReadAcceptedFrame(5000).empty());
        child->Signal(SIGSTOP);
        peer.Send(kAck + c.approval);
        ResetOnClose(peer.AcceptedFd());
        peer.CloseAccepted();
        ASSERT_TRUE(ResetArrived(*child, peer.Port()));
        c.held(peer);
        child->Signal(SIGCONT);
        c.after(peer, *child);
        EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(10000)), 2);
        ExpectPosted(dispatcher.Take(), kFailure);
        const std::vector<std::string> lines = LogKinds(Log());
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().ends_with("; reason: confirmation not written, " + c.reason)) << lines.back();
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}

// The terminal accepts and closes in the quiet time before the request:
// nothing was sent, and the reason says the connection closed, not that
// none came.
TEST_F(UnattendedAgainstPeer, AConnectionClosedBeforeSendingSaysSo) {
    SlowToAccept terminal;
    LoopbackPeer& peer = terminal.Peer();
    DispatcherSocket dispatcher(DispatcherPath());
    const auto child = StartPayment(peer);
    ASSERT_TRUE(ConnectSent(*child, peer.Port())); // unanswered
    child->Signal(SIGSTOP);
    terminal.Open();
    ASSERT_TRUE(peer.Accept(5000)) << "the system's second connect never came";
    peer.CloseAccepted();
    ASSERT_TRUE(WaitForChildsConnection(*child, peer.Port(), [](const auto& c) {
        return c && c->state == kClosedByPeer;
    })) << "the close did not reach the held program";
    child->Signal(SIGCONT);
    EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(10000)), 1);
    ExpectPosted(dispatcher.Take(), kFailure);
    ExpectNothingSentIn(Log(), " args 2: \"15\" \"0123456789\"");
    EXPECT_TRUE(LogKinds(Log()).back().ends_with("; reason: connection closed before sending")) << Log();
}

// A terminal that sends frames in a loop after its acknowledgement: the log
// keeps a bounded share of them and counts the rest, and the approval that
// ends the loop is logged whole and decides.
TEST_F(UnattendedAgainstPeer, AFloodOfFramesKeepsTheLogBounded) {
    LoopbackPeer peer;
    DispatcherSocket dispatcher(DispatcherPath());
    // A time-out the run never reaches, however slowly it takes the flood in
    // (an unoptimised sanitizer build, a busy machine): the approval ends it.
    const auto child = StartPayment(peer, {std::string("Timeout=") + kFarOffTimeout});
    ASSERT_TRUE(peer.Accept(5000));
    ASSERT_FALSE(peer.ReadAcceptedFrame(5000).empty());
    const std::string data = "\x1CX1";
    const std::string status = BuildFrame("TERM0001", HexField(static_cast<std::uint32_t>(data.size())),
                                          HexField(Crc16(data)), data, kFrameTime)
                                   .bytes;
    std::string burst;
    while (burst.size() < (64u << 10)) burst += status;
    ASSERT_TRUE(peer.Send(kAck));
    for (int k = 0; k < 200; ++k) ASSERT_TRUE(peer.Send(burst)); // about 13 MB of frames
    ASSERT_TRUE(peer.Send(Final("000")));
    EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 38, 30000).size(), 38u);
    EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(30000)), 0);
    ExpectPosted(dispatcher.Take(), kSuccess);
    const std::string log = Log();
    EXPECT_LT(log.size(), 8u << 20);
    EXPECT_NE(log.find(" frames not logged)\r\n"), std::string::npos);
    EXPECT_NE(log.find("<FS>R000<FS>F123456<ETX>"), std::string::npos);
    EXPECT_TRUE(LogKinds(log).back().ends_with("; reason: approved")) << LogKinds(log).back();
}

// The reversal's connection never comes up (the terminal's queue is full
// again after the payment): it was not sent, whether the run is stopped in
// that wait or the reversal's 5 s connect limit runs out.
TEST_F(UnattendedAgainstPeer, AReversalWithoutAConnectionWasNotSent) {
    struct Case {
        const char* name;
        bool stop;
        const char* reason;
    };
    for (const Case& c : {Case{"stopped", true, "reversal not sent, stopped (signal or window message)"},
                          Case{"connect limit", false, "reversal not sent (no connection in 5 s)"}}) {
        SCOPED_TRACE(c.name);
        SlowToAccept terminal;
        LoopbackPeer& peer = terminal.Peer();
        DispatcherSocket dispatcher(DispatcherPath());
        const auto child = StartPayment(peer);
        terminal.Open();
        ASSERT_TRUE(peer.Accept(5000)) << "the system's second connect never came";
        ASSERT_FALSE(peer.ReadAcceptedFrame(5000).empty());
        child->Signal(SIGSTOP);
        peer.Send(kAck + Final("000"));
        ResetOnClose(peer.AcceptedFd());
        peer.CloseAccepted();
        terminal.Fill();
        child->Signal(SIGCONT);
        if (c.stop) {
            ASSERT_TRUE(ConnectSent(*child, peer.Port())); // the reversal's, unanswered
            child->Signal(SIGTERM);
        }
        EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(10000)), 2);
        ExpectPosted(dispatcher.Take(), kFailure);
        const std::vector<std::string> lines = LogKinds(Log());
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().ends_with(std::string("; reason: confirmation not written, ") + c.reason))
            << lines.back();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("<FS>T10<ETX>") != std::string::npos; }),
                  0);
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}

// A reversal asked for on the command line undoes the approval it names:
// that approval again (the terminal repeating the payment's answer) is no
// answer to it and is never confirmed; the reversal's own approval is.
TEST_F(UnattendedAgainstPeer, AReversalRunIsNotAnsweredByTheApprovalItUndoes) {
    struct Case {
        const char* name;
        std::string answer;
        int exitStatus;
        const char* reason;
        bool closeAfter = false; // the terminal closes its side once it has answered
    };
    const std::vector<Case> cases = {
        {"the payment's approval", kAck + Approval("777001"), 2,
         "no final answer in 3 s (the approval being reversed came again)"},
        {"the payment's approval, then a close", kAck + Approval("777001"), 2,
         "connection closed before a final answer (the approval being reversed came again)", true},
        {"its own approval", kAck + Approval("777002"), 0, "approved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer peer;
        DispatcherSocket dispatcher(DispatcherPath());
        const auto child = StartRun(peer, {"--reverse", "777001", "15"});
        ASSERT_TRUE(peer.Accept(5000));
        ASSERT_NE(peer.ReadAcceptedFrame(5000).find("F777001\x1CT10"), std::string::npos);
        peer.Send(c.answer);
        if (c.closeAfter) ::shutdown(peer.AcceptedFd(), SHUT_WR);
        // A confirmation only for the reversal's own approval.
        EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), 38, c.exitStatus == 0 ? 5000 : 500).size(),
                  c.exitStatus == 0 ? 38u : 0u);
        EXPECT_EQ(child->WaitForExit(std::chrono::milliseconds(10000)), c.exitStatus);
        ExpectPosted(dispatcher.Take(), c.exitStatus == 0 ? kSuccess : kFailure);
        const std::vector<std::string> lines = LogKinds(Log());
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().ends_with(std::string("; reason: ") + c.reason)) << lines.back();
        std::system(("rm -f '" + work_ + "'/Komunikace*.log").c_str());
    }
}
