// ulkprog-termsim over real loopback TCP, driven by a plain blocking client.
#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "child_process.h"
#include "connection/receive_buffer.h"
#include "platform/clock.h"
#include "protocol/frame.h"
#include "protocol/notation.h"

namespace {

using Clock = std::chrono::steady_clock;

// The literals are split after each \x1C because a hex escape takes in every hex digit that
// follows, so "\x1CB1500" would be read as one oversized escape. The data comes to 6 + 4 + 12 = 22
// bytes, and that count goes into the length field.
std::string PaymentData() { return std::string("\x1C" "B1500" "\x1C" "T00" "\x1C" "S0123456789"); }

// Only the header is written in notation and passed through Dekonvert; the data and kETX are
// appended as raw bytes. The length covers the data alone. The CRC field comes in as ready text,
// so a frame without data can carry A5A5 instead of a computed value.
std::string Frame(const std::string& id, const std::string& data, const std::string& crcField) {
    return Dekonvert(Telo(id, HexField(static_cast<std::uint32_t>(data.size())), crcField, LocalNow())) +
           data + kETX;
}

std::string PaymentFrame() { return Frame("", PaymentData(), HexField(Crc16(PaymentData()))); }
std::string Confirmation(const std::string& id) { return Frame(id, "", "A5A5"); }

// Everything one connection has delivered so far. The same bytes show up in both lists: reads
// keeps the boundaries of the recv() calls, which the delivery checks need, while frames holds
// what ReceiveBuffer cut out of them.
struct Received {
    std::vector<std::string> reads; // each recv() as it came
    std::vector<std::string> frames;
    bool eof = false;
    // The errno of a failed recv(), or 0 if none failed. An orderly close sets eof instead.
    int error = 0;
};

class Client {
public:
    // A failed connect does not throw; it only leaves Connected() false, so the test has to check
    // that or a later Send.
    explicit Client(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() { close(fd_); }
    bool Connected() const { return connected_; }

    bool Send(const std::string& bytes) {
        // MSG_NOSIGNAL turns a send to a closed peer into a false result; otherwise SIGPIPE would
        // end the whole test process. A partial send counts as failure too.
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Reads until `frames` frames have arrived and then nothing for `quiet`,
    // or the connection ends, or `limit` passes.
    Received Read(std::size_t frames, std::chrono::milliseconds quiet = 250ms,
                  std::chrono::milliseconds limit = 3000ms) {
        const auto deadline = Clock::now() + limit;
        // got_ lives as long as the client, so `frames` counts from the start of the connection,
        // not from this call. After an end or an error the loop is skipped and the earlier result
        // is returned again.
        while (!got_.eof && got_.error == 0) {
            const auto now = Clock::now();
            if (now >= deadline) break;
            // Rounded up, because a remainder under 1 ms would otherwise become a zero timeout and
            // the loop would spin until the deadline.
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            // The quiet time starts anew after each chunk. With frames = 1 and quiet = 250 ms, a
            // surplus frame 100 ms later is still collected, so a count check can catch it. With
            // frames = 0 it applies from the first pass, and with quiet = 0 only bytes already
            // there are taken.
            if (got_.frames.size() >= frames) wait = std::min(wait, quiet);
            pollfd in{fd_, POLLIN, 0};
            if (poll(&in, 1, static_cast<int>(wait.count())) == 0) {
                if (got_.frames.size() >= frames) break;
                continue;
            }
            char chunk[4096];
            const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n == 0) got_.eof = true;
            if (n < 0) got_.error = errno;
            if (n <= 0) break;
            got_.reads.emplace_back(chunk, static_cast<std::size_t>(n));
            // One chunk may hold several frames or just part of one. The inner loop takes out all
            // complete ones, and the buffer keeps the rest for the next recv().
            buffer_.Append(got_.reads.back());
            while (auto frame = buffer_.NextFrame()) got_.frames.push_back(*frame);
        }
        return got_;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    ReceiveBuffer buffer_;
    Received got_;
};

// A port of 0 means the listening line was never seen; the tests assert on it before they connect.
struct Termsim {
    std::unique_ptr<ChildProcess> process;
    int port = 0;
};

Termsim StartTermsim(std::vector<std::string> args) {
    std::vector<std::string> argv = {ToolPath("ulkprog-termsim"), "--port", "0", "--confirm-wait-ms", "300"};
    argv.insert(argv.end(), args.begin(), args.end());
    Termsim sim;
    sim.process = std::make_unique<ChildProcess>(argv);
    if (auto line = sim.process->WaitForLine("listening on 127.0.0.1:"))
        sim.port = std::stoi(line->substr(line->rfind(':') + 1));
    return sim;
}

// The frame must be at least kFrameOverhead long, or the unsigned subtraction wraps around.
// ExpectAnswer asserts this before calling.
std::string DataOf(const std::string& frame) { return frame.substr(kHeaderBytes, frame.size() - kFrameOverhead); }

// An answer as the client needs it: from this terminal, length and CRC matching its data.
void ExpectAnswer(const std::string& frame, const std::string& id, const std::string& data) {
    ASSERT_GE(frame.size(), kFrameOverhead);
    // Fixed header offsets: the identifier takes 8 bytes from 5, the length 4 from 29 and the CRC
    // 4 from 33.
    EXPECT_EQ(frame.substr(5, 8), id);
    // Both sides go through Konvert so that a mismatch is printed in notation, not as raw control
    // bytes.
    EXPECT_EQ(Konvert(DataOf(frame)), Konvert(data));
    EXPECT_EQ(frame.substr(29, 4), HexField(static_cast<std::uint32_t>(data.size())));
    if (data.empty())
        EXPECT_EQ(frame.substr(33, 4), "A5A5") << "an acknowledgement frame";
    else
        EXPECT_EQ(frame.substr(33, 4), HexField(Crc16(data)));
}

const std::string kAck = "";
const std::string kApproved = "\x1C" "R000" "\x1C" "F123456";

enum class Delivery { Any, FinalOverTwoReads, AckAndFinalInOneRead };

struct ScenarioCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> answers; // data of each frame in order; kAck for an acknowledgement
    // Compared with eof, so false also demands that the connection is still open when Read
    // returns.
    bool closedAfter = false;
    Delivery delivery = Delivery::Any;
    std::string id = "TERM0001";
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter.
void PrintTo(const ScenarioCase& c, std::ostream* os) { *os << c.name; }

class TermsimScenario : public testing::TestWithParam<ScenarioCase> {};

TEST_P(TermsimScenario, AnswersThePaymentFrame) {
    const ScenarioCase& c = GetParam();
    std::vector<std::string> args = {"--once"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Termsim sim = StartTermsim(args);
    ASSERT_NE(sim.port, 0) << sim.process->Stderr();
    Client client(sim.port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(PaymentFrame()));

    // The default quiet of 250 ms stays below the 300 ms given as --confirm-wait-ms. Keep that
    // order when changing either, since the check on eof depends on when reading stops.
    const Received got = client.Read(c.answers.size());
    // Fatal, because the loop and the delivery checks below index got.frames.
    ASSERT_EQ(got.frames.size(), c.answers.size()) << sim.process->Stdout();
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectAnswer(got.frames[i], c.id, c.answers[i]);
    }
    EXPECT_EQ(got.eof, c.closedAfter);
    EXPECT_EQ(got.error, 0);

    if (c.delivery == Delivery::FinalOverTwoReads) {
        for (const std::string& read : got.reads)
            EXPECT_EQ(read.find(got.frames[1]), std::string::npos) << "final answer came in one read";
    }
    // The joined frames must equal one whole read, not merely occur inside it.
    if (c.delivery == Delivery::AckAndFinalInOneRead) {
        EXPECT_NE(std::find(got.reads.begin(), got.reads.end(), got.frames[0] + got.frames[1]),
                  got.reads.end())
            << "acknowledgement and final answer not in one read";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, TermsimScenario,
    testing::Values(
        ScenarioCase{"approve", {}, {kAck, kApproved}},
        ScenarioCase{"decline", {"--scenario", "decline"}, {kAck, "\x1C" "R051"}},
        ScenarioCase{"decline code", {"--scenario", "decline", "--code", "75"}, {kAck, "\x1C" "R075"}},
        ScenarioCase{"own identity", {"--terminal-id", "ABCDEFGH", "--auth-code", "A1"},
                     {kAck, "\x1C" "R000" "\x1C" "FA1"}, false, Delivery::Any, "ABCDEFGH"},
        ScenarioCase{"split", {"--scenario", "split"}, {kAck, kApproved}, false, Delivery::FinalOverTwoReads},
        ScenarioCase{"split in header", {"--scenario", "split", "--split-at", "3"}, {kAck, kApproved}, false,
                     Delivery::FinalOverTwoReads},
        ScenarioCase{"merged", {"--scenario", "merged-ack-final"}, {kAck, kApproved}, false,
                     Delivery::AckAndFinalInOneRead},
        ScenarioCase{"final then ack", {"--scenario", "final-then-ack"}, {kApproved, kAck}},
        ScenarioCase{"bad code", {"--scenario", "bad-code"}, {kAck, "\x1C" "Rxyz" "\x1C" "F123456"}},
        ScenarioCase{"ack only", {"--scenario", "ack-only"}, {kAck}},
        ScenarioCase{"close after ack", {"--scenario", "close-after-ack"}, {kAck}, true},
        ScenarioCase{"no answer", {"--scenario", "no-answer"}, {}}),
    [](const testing::TestParamInfo<ScenarioCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "final then
        // ack" becomes "final_then_ack".
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(Termsim, ResetScenarioResetsTheConnection) {
    Termsim sim = StartTermsim({"--once", "--scenario", "reset"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    ASSERT_TRUE(client.Send(PaymentFrame()));
    const Received got = client.Read(1);
    EXPECT_TRUE(got.frames.empty());
    // A reset makes recv() fail, whereas an ordinary close would return 0 and set eof.
    EXPECT_EQ(got.error, ECONNRESET);
}

TEST(Termsim, PrintsTrafficAndTheConfirmationWithItsIdentifier) {
    Termsim sim = StartTermsim({"--once"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    // Kept in a variable because the header holds the current time; a second PaymentFrame() could
    // differ from the bytes sent and miss the printed line.
    const std::string request = PaymentFrame();
    ASSERT_TRUE(client.Send(request));
    const Received got = client.Read(2);
    ASSERT_EQ(got.frames.size(), 2u);

    EXPECT_TRUE(sim.process->WaitForLine("recv " + Konvert(request)));
    EXPECT_TRUE(sim.process->WaitForLine("send " + Konvert(got.frames[0])));
    EXPECT_TRUE(sim.process->WaitForLine("send " + Konvert(got.frames[1])));
    ASSERT_TRUE(client.Send(Confirmation("CONF0042")));
    EXPECT_TRUE(sim.process->WaitForLine("confirmation received, identifier 'CONF0042'"))
        << sim.process->Stdout();
    EXPECT_EQ(sim.process->Stdout().find("no confirmation"), std::string::npos);
}

TEST(Termsim, ReportsAMissingConfirmation) {
    Termsim sim = StartTermsim({"--once", "--scenario", "decline"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    ASSERT_TRUE(client.Send(PaymentFrame()));
    // The client stays open and silent until the end of the test, so the simulator sees a missing
    // confirmation and not a closed connection.
    ASSERT_EQ(client.Read(2, 0ms).frames.size(), 2u);
    EXPECT_TRUE(sim.process->WaitForLine("no confirmation")) << sim.process->Stdout();
}

TEST(Termsim, WaitsTheDelayBeforeAnswering) {
    Termsim sim = StartTermsim({"--once", "--delay-ms", "600"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    // Taken before sending, so the measured span contains the whole delay. The bound of 550 ms
    // leaves 50 ms of tolerance below the 600 asked for.
    const auto sent = Clock::now();
    ASSERT_TRUE(client.Send(PaymentFrame()));
    ASSERT_FALSE(client.Read(1, 0ms).frames.empty());
    // A lower bound only: a slow machine makes the answer later, never earlier.
    EXPECT_GE(Clock::now() - sent, 550ms);
}

TEST(Termsim, SendsHeartbeats) {
    Termsim sim = StartTermsim({"--once", "--scenario", "no-answer", "--heartbeat-ms", "50"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    std::string bytes;
    // 1000 frames are out of reach, so Read runs to its 600 ms limit. The raw reads are joined
    // because heartbeat bytes are not frames. At 50 ms apart about 12 fit in, and asking for 4
    // leaves room for a slow machine.
    for (const std::string& read : client.Read(1000, 0ms, 600ms).reads) bytes += read;
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.find_first_not_of('\xFF'), std::string::npos) << Konvert(bytes);
}

TEST(Termsim, ServesConnectionsOneAfterAnotherUpToTheLimit) {
    Termsim sim = StartTermsim({"--max-connections", "2"});
    ASSERT_NE(sim.port, 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Scoped to the loop body, so the first connection is closed before the second one is
        // opened.
        Client client(sim.port);
        ASSERT_TRUE(client.Send(PaymentFrame()));
        EXPECT_EQ(client.Read(2, 0ms).frames.size(), 2u);
    }
    EXPECT_EQ(sim.process->WaitForExit(), 0);
    EXPECT_NE(sim.process->Stdout().find("connection 2 ended"), std::string::npos);
}

TEST(Termsim, StopsCleanlyOnSigterm) {
    Termsim sim = StartTermsim({});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port); // a connection in progress must not keep it alive
    // connect() can succeed while the connection still waits in the listen queue; this line shows
    // that the simulator has taken it up before the signal is sent.
    ASSERT_TRUE(sim.process->WaitForLine("connection 1 from"));
    sim.process->Signal(SIGTERM);
    EXPECT_EQ(sim.process->WaitForExit(), 0);
}

TEST(Termsim, HelpAndBadCommandLines) {
    const ToolRun help = RunTool({ToolPath("ulkprog-termsim"), "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--port", "--scenario", "--code", "--terminal-id", "--auth-code", "--delay-ms",
                               "--heartbeat-ms", "--confirm-wait-ms", "--split-at", "--idle-ms", "--once",
                               "--max-connections", "approve", "decline", "no-answer", "ack-only",
                               "close-after-ack", "reset", "split", "merged-ack-final", "final-then-ack",
                               "bad-code"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    // Several entries sit just past a limit: 65536 is one above the highest port, SHORT has 5
    // characters where identifiers have 8, and 1000 has four digits where answers carry three.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"}, {"--port", "abc"}, {"--port", "65536"}, {"--port"}, {"--scenario", "nope"},
        {"--terminal-id", "SHORT"}, {"--code", "1000"}, {"--delay-ms", "-5"}, {"--once=yes"}, {"stray"},
    };
    for (const auto& args : bad) {
        std::vector<std::string> argv = {ToolPath("ulkprog-termsim")};
        argv.insert(argv.end(), args.begin(), args.end());
        const ToolRun run = RunTool(argv);
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_NE(run.err.find("ulkprog-termsim: "), std::string::npos) << args[0];
        // A rejected command line must end the program before it starts to listen.
        EXPECT_EQ(run.out.find("listening"), std::string::npos) << args[0];
    }
}

} // namespace
