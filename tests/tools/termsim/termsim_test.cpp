// ulkprog-termsim over real loopback TCP, driven by a plain blocking client.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "connection/receive_buffer.h"
#include "protocol/frame.h"
#include "protocol/notation.h"
#include "shared/frame_time.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "system/clock.h"
#include "system/socket_calls.h"
#include "tools/termsim/frame_check.h"

namespace {

using Clock = std::chrono::steady_clock;

// Three fields of 6, 4 and 12 bytes, 22 in all, so a correct length field is 0016. The literals
// are broken after \x1C because a hex escape takes every hex digit that follows: "\x1CB1500" would
// read B1500 as part of the escape.
std::string PaymentData() {
    return std::string("\x1C"
                       "B1500"
                       "\x1C"
                       "T00"
                       "\x1C"
                       "S0123456789");
}

// The header text goes through Dekonvert, so a field may be given in the notation: a length of
// "00<FS>6" becomes four bytes, the third of them 0x1C. The data is appended afterwards and stays
// as it is, control bytes included. The fields are not checked against the data, which lets tests
// build wrong frames.
std::string Frame(const std::string& id, const std::string& data, const std::string& crcField,
                  std::string lengthField = "") {
    // An empty length field asks for the correct one; 22 bytes of data give 0016.
    if (lengthField.empty()) lengthField = HexField(static_cast<std::uint32_t>(data.size()));
    return Dekonvert(Telo(id, lengthField, crcField, ToFrameTime(LocalNow()))) + data + kETX;
}

// Overwrites the tag in place. The new tag must have the same width, or every later field would
// move. The CRC is taken over the data alone, so length and CRC stay right and the tag is the one
// fault.
std::string WithTag(std::string frame, const std::string& tag) {
    return frame.replace(FrameLayout::kTagOffset, FrameLayout::kTagBytes, tag);
}

// The header carries the current time, so two calls may return different bytes. A test that
// compares the request later has to keep the string it sent.
std::string PaymentFrame() { return Frame("", PaymentData(), HexField(Crc16(PaymentData()))); }
// An acknowledgement and a confirmation share one form: no data, length 0000 and the fixed text
// A5A5 where the CRC would be.
std::string Confirmation(const std::string& id) { return Frame(id, "", "A5A5"); }

// What has come in, kept three ways: by recv() for tests of how writes were joined or split, as
// one string for tests of exact bytes, and as frames cut by ReceiveBuffer. A frame still
// incomplete shows in reads and bytes but not in frames.
struct Received {
    std::vector<std::string> reads; // each recv() as it came
    std::string bytes;              // all reads in one
    std::vector<std::string> frames;
    bool eof = false;
    bool reset = false;
    // Set for a failure other than a reset; a reset sets its own flag and leaves this at 0.
    int error = 0;
};

class Client {
public:
    // A failed connect does not throw. It shows in Connected() or in the first Send(), which is
    // why tests assert one of them before they read.
    explicit Client(int port) {
        int error = 0;
        socket_ = ConnectToLoopback(port, error);
    }
    ~Client() { Close(); }
    void Close() {
        CloseSocket(socket_);
        // The destructor calls Close() again. Without this reset it would close the old handle a
        // second time, when its number may already belong to another socket.
        socket_ = kNoSocket;
    }
    bool Connected() const { return socket_ != kNoSocket; }

    // One send call, with no retry: a partly sent request counts as a failure, so a test never
    // goes on with half a frame on the wire.
    bool Send(const std::string& bytes) {
        const IoResult sent = SendSome(socket_, bytes.data(), bytes.size());
        return sent.status == IoStatus::Done && sent.bytes == bytes.size();
    }

    // Reads until `frames` frames have arrived and then nothing for `quiet`,
    // or the connection ends, or `limit` passes.
    Received Read(std::size_t frames, std::chrono::milliseconds quiet = 250ms,
                  std::chrono::milliseconds limit = 3000ms) {
        return ReadUntil([frames](const Received& got) { return got.frames.size() >= frames; }, quiet, limit);
    }
    // The same counting bytes, for answers whose framing is the question.
    Received ReadBytes(std::size_t bytes, std::chrono::milliseconds quiet = 250ms,
                       std::chrono::milliseconds limit = 3000ms) {
        return ReadUntil([bytes](const Received& got) { return got.bytes.size() >= bytes; }, quiet, limit);
    }
    // The leading :: picks the free function; without it the name would find this method itself.
    void ShutDownSending() { ::ShutDownSending(socket_); }

private:
    // Adds to got_ until the predicate holds and the line has then been quiet for the given time,
    // or until the stream ends or the limit passes. It returns everything received since the
    // connection opened. A predicate that cannot come true, such as 1000 frames, makes it read for
    // the whole limit or up to the end of the stream.
    Received ReadUntil(const std::function<bool(const Received&)>& enough, std::chrono::milliseconds quiet,
                       std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        // After an end, a reset or an error, later calls skip the loop and return the same result
        // at once.
        while (!got_.eof && !got_.reset && got_.error == 0) {
            const auto now = Clock::now();
            if (now >= deadline) break;
            // Rounded up, since a remainder under one millisecond cut down to 0 would make the
            // loop spin without waiting until the deadline.
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            // From here on only the quiet time is waited. With 0ms this is a mere poll: bytes
            // already there are still taken, and the first empty poll ends the read.
            if (enough(got_)) wait = std::min(wait, quiet);
            SocketWait in{socket_};
            int waitError = 0;
            if (WaitForSockets(&in, 1, static_cast<int>(wait.count()), waitError) == 0) {
                // Nothing came within the wait. With enough received that is the quiet time over;
                // otherwise the wait was the time left, and the check at the top of the loop ends
                // the read.
                if (enough(got_)) break;
                continue;
            }
            char chunk[4096];
            const IoResult n = ReceiveSome(socket_, chunk, sizeof chunk);
            // The socket was reported ready but had nothing to give, so it waits again; this is
            // neither data nor an end.
            if (n.status == IoStatus::WouldBlock) continue;
            if (n.status == IoStatus::Closed) got_.eof = true;
            if (n.status == IoStatus::Failed) {
                // A reset is kept apart from other errors because some scenarios cause one on
                // purpose.
                if (IsConnectionReset(n.error))
                    got_.reset = true;
                else
                    got_.error = n.error != 0 ? n.error : -1;
            }
            if (n.status != IoStatus::Done) break;
            got_.reads.emplace_back(chunk, n.bytes);
            got_.bytes += got_.reads.back();
            // One read may complete several frames or none. The buffer keeps the rest for the next
            // read, so the inner loop takes frames until none is complete.
            buffer_.Append(got_.reads.back());
            while (auto frame = buffer_.NextFrame()) got_.frames.push_back(*frame);
        }
        return got_;
    }

    NativeSocket socket_ = kNoSocket;
    ReceiveBuffer buffer_;
    // Kept across calls, so the counts given to Read() and ReadBytes() are totals for the
    // connection. A test that has read 1 frame and expects two more asks for 3.
    Received got_;
};

// A running simulator and the port it chose. Port 0 means it never said it was listening, so tests
// assert on the port before they connect.
struct Termsim {
    std::unique_ptr<ChildProcess> process;
    int port = 0;
};

// The confirmation window is far longer than any read's quiet time, so a
// test on a busy machine still confirms inside it and a connection is never
// closed under a read; a test that waits for the window to end sets a short
// one of its own.
Termsim StartTermsim(std::vector<std::string> args) {
    // Port 0 lets the system pick a free port, so tests do not collide. The test's own arguments
    // come after these, and the tests that pass a shorter --confirm-wait-ms rely on the later
    // value winning.
    std::vector<std::string> argv = {ToolPath("ulkprog-termsim"), "--port", "0", "--confirm-wait-ms", "20000"};
    argv.insert(argv.end(), args.begin(), args.end());
    Termsim sim;
    sim.process = std::make_unique<ChildProcess>(argv);
    // Waiting for this line also makes sure that the simulator is listening before any client
    // connects. The port is the text after the last colon.
    if (auto line = sim.process->WaitForLine("listening on 127.0.0.1:"))
        sim.port = std::stoi(line->substr(line->rfind(':') + 1));
    return sim;
}

std::string DataOf(const std::string& frame) { return std::string(FrameView(frame).Data()); }

// An answer as the client needs it: from this terminal, CRC matching its data,
// and the length field matching it too unless another one is given.
void ExpectAnswer(const std::string& frame, const std::string& id, const std::string& data,
                  std::string lengthField = "") {
    // As in Frame(), an empty field stands for the length that matches the data.
    if (lengthField.empty()) lengthField = HexField(static_cast<std::uint32_t>(data.size()));
    const FrameView view(frame);
    // Has to come first: front() and the fields below need a frame of at least header size. ASSERT
    // leaves only this helper, so the calling test goes on after a failure here.
    ASSERT_TRUE(view.HoldsHeader()) << frame.size() << " bytes";
    EXPECT_EQ(frame.front(), kSTX);
    EXPECT_EQ(view.Tag(), "B001");
    EXPECT_EQ(frame.back(), kETX);
    EXPECT_EQ(view.TerminalId(), id);
    // Compared in the notation, so that a failure prints control bytes in readable form.
    EXPECT_EQ(Konvert(DataOf(frame)), Konvert(data));
    EXPECT_EQ(view.LengthField(), lengthField);
    // The CRC is worked out from the expected data, not from the received data. Empty data calls
    // for the fixed A5A5 instead of a computed value.
    if (data.empty())
        EXPECT_EQ(view.CrcField(), "A5A5") << "an acknowledgement frame";
    else
        EXPECT_EQ(view.CrcField(), HexField(Crc16(data)));
}

// Empty data is how the expectations write an acknowledgement: ExpectAnswer then asks for length
// 0000 and CRC field A5A5.
const std::string kAck = "";
// 13 bytes, so its correct length field is 000D. The break before F123456 is needed, as F and the
// digits would otherwise join the hex escape.
const std::string kApproved = "\x1C"
                              "R000"
                              "\x1C"
                              "F123456";

// What a decline carries when no --code is given. A shorter code is padded to three digits: --code
// 75 gives R075.
const std::string kDeclined = "\x1C"
                              "R051";

// How the answers must fall into the client's reads, beyond their contents. The checks index the
// frames: a final over two reads is frames[1], and two finals in one read are frames[1] and
// frames[2], so such a case needs that many answers.
enum class Delivery { Any, FinalOverTwoReads, AckAndFinalInOneRead, FinalsInOneRead };

struct ScenarioCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> answers; // data of each frame in order; kAck for an acknowledgement
    // Checked both ways: false demands that the connection is still open when the quiet time after
    // the last answer ends.
    bool closedAfter = false;
    Delivery delivery = Delivery::Any;
    std::string id = "TERM0001";
};

// GoogleTest finds this by argument type and prints the case's name in its messages; without it a
// parameter is shown as raw bytes.
void PrintTo(const ScenarioCase& c, std::ostream* os) { *os << c.name; }

class TermsimScenario : public testing::TestWithParam<ScenarioCase> {};

// One run of the simulator for each case: send a correct request, read as many frames as the case
// lists, compare them in order, then look at the end of the connection and at how the reads were
// cut.
TEST_P(TermsimScenario, AnswersThePaymentFrame) {
    const ScenarioCase& c = GetParam();
    std::vector<std::string> args = {"--once"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Termsim sim = StartTermsim(args);
    ASSERT_NE(sim.port, 0) << sim.process->Stderr();
    Client client(sim.port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(PaymentFrame()));

    // For a case without answers the count is 0 and holds from the start, so this listens for 250
    // ms and the next line asserts that no frame came. In the other cases the quiet time leaves
    // room for a surplus frame or a close to show up.
    const Received got = client.Read(c.answers.size());
    // An ASSERT, since the lines below index got.frames by the positions in c.answers.
    ASSERT_EQ(got.frames.size(), c.answers.size()) << sim.process->Stdout();
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectAnswer(got.frames[i], c.id, c.answers[i]);
    }
    EXPECT_EQ(got.eof, c.closedAfter);
    EXPECT_EQ(got.error, 0);
    EXPECT_FALSE(got.reset);

    // TCP keeps no write boundaries, so the split is judged by its effect: no single read may hold
    // the whole final answer.
    if (c.delivery == Delivery::FinalOverTwoReads) {
        for (const std::string& read : got.reads)
            EXPECT_EQ(read.find(got.frames[1]), std::string::npos) << "final answer came in one read";
    }
    if (c.delivery == Delivery::AckAndFinalInOneRead) {
        // The read must equal the two frames exactly, with nothing before or after them.
        EXPECT_NE(std::find(got.reads.begin(), got.reads.end(), got.frames[0] + got.frames[1]), got.reads.end())
            << "acknowledgement and final answer not in one read";
    }
    if (c.delivery == Delivery::FinalsInOneRead) {
        const std::string finals = got.frames[1] + got.frames[2];
        // A search within the read is enough here, because the acknowledgement sent before the
        // finals may arrive in the same read.
        EXPECT_TRUE(std::any_of(got.reads.begin(), got.reads.end(), [&](const std::string& read) {
            return read.find(finals) != std::string::npos;
        })) << "the two final answers not in one read";
    }
}

// Each case gives the extra arguments and the data of the answers in order. "two finals" shows
// that --code also sets the order: without it the approval comes first, with 51 the decline does.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, TermsimScenario,
    testing::Values(
        ScenarioCase{"approve", {}, {kAck, kApproved}},
        ScenarioCase{"decline", {"--scenario", "decline"}, {kAck, kDeclined}},
        ScenarioCase{"decline code",
                     {"--scenario", "decline", "--code", "75"},
                     {kAck, "\x1C"
                            "R075"}},
        ScenarioCase{"own identity",
                     {"--terminal-id", "ABCDEFGH", "--auth-code", "A1"},
                     {kAck, "\x1C"
                            "R000"
                            "\x1C"
                            "FA1"},
                     false,
                     Delivery::Any,
                     "ABCDEFGH"},
        ScenarioCase{"split", {"--scenario", "split"}, {kAck, kApproved}, false, Delivery::FinalOverTwoReads},
        ScenarioCase{"split in header",
                     {"--scenario", "split", "--split-at", "3"},
                     {kAck, kApproved},
                     false,
                     Delivery::FinalOverTwoReads},
        ScenarioCase{
            "merged", {"--scenario", "merged-ack-final"}, {kAck, kApproved}, false, Delivery::AckAndFinalInOneRead},
        ScenarioCase{"final then ack", {"--scenario", "final-then-ack"}, {kApproved, kAck}},
        ScenarioCase{"bad code",
                     {"--scenario", "bad-code"},
                     {kAck, "\x1C"
                            "Rxyz"
                            "\x1C"
                            "F123456"}},
        ScenarioCase{
            "two finals", {"--scenario", "two-finals"}, {kAck, kApproved, kDeclined}, false, Delivery::FinalsInOneRead},
        ScenarioCase{"two finals decline first",
                     {"--scenario", "two-finals", "--code", "51"},
                     {kAck, kDeclined, kApproved},
                     false,
                     Delivery::FinalsInOneRead},
        ScenarioCase{"final then half close", {"--scenario", "final-then-half-close"}, {kAck, kApproved}, true},
        ScenarioCase{"ack only", {"--scenario", "ack-only"}, {kAck}},
        ScenarioCase{"close after ack", {"--scenario", "close-after-ack"}, {kAck}, true},
        ScenarioCase{"no answer", {"--scenario", "no-answer"}, {}}),
    [](const testing::TestParamInfo<ScenarioCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a test name, so "split in
        // header" becomes split_in_header. Names must still differ after this change. The cast is
        // needed because isalnum is undefined for negative char values.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

#ifndef _WIN32
// Linux only: Wine reports a reset as an orderly close, so the Windows build
// cannot tell it from one there, whatever Windows itself does.
TEST(Termsim, ResetScenarioResetsTheConnection) {
    Termsim sim = StartTermsim({"--once", "--scenario", "reset"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    ASSERT_TRUE(client.Send(PaymentFrame()));
    // No frame is expected, so the count of 1 is not met and the read goes on until the reset
    // arrives or 3 seconds pass.
    const Received got = client.Read(1);
    EXPECT_TRUE(got.frames.empty());
    EXPECT_TRUE(got.reset);
}
#endif

TEST(Termsim, PrintsTrafficAndTheConfirmationWithItsIdentifier) {
    Termsim sim = StartTermsim({"--once"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    // Kept in a variable because the trace is compared with it below, and a second PaymentFrame()
    // could carry a later time.
    const std::string request = PaymentFrame();
    ASSERT_TRUE(client.Send(request));
    const Received got = client.Read(2);
    ASSERT_EQ(got.frames.size(), 2u);

    EXPECT_TRUE(sim.process->WaitForLine("recv " + Konvert(request)));
    EXPECT_TRUE(sim.process->WaitForLine("send " + Konvert(got.frames[0])));
    EXPECT_TRUE(sim.process->WaitForLine("send " + Konvert(got.frames[1])));
    // The identifier differs from the terminal's TERM0001 on purpose: the simulator reports the
    // one it received and does not insist on its own.
    ASSERT_TRUE(client.Send(Confirmation("CONF0042")));
    EXPECT_TRUE(sim.process->WaitForLine("confirmation received, identifier 'CONF0042'")) << sim.process->Stdout();
    EXPECT_EQ(sim.process->Stdout().find("no confirmation"), std::string::npos);
}

TEST(Termsim, ReportsAMissingConfirmation) {
    // The 300 ms replace the 20 seconds that StartTermsim sets, so the window ends during the
    // test.
    Termsim sim = StartTermsim({"--once", "--scenario", "decline", "--confirm-wait-ms", "300"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    ASSERT_TRUE(client.Send(PaymentFrame()));
    ASSERT_EQ(client.Read(2, 0ms).frames.size(), 2u);
    EXPECT_TRUE(sim.process->WaitForLine("no confirmation")) << sim.process->Stdout();
}

TEST(Termsim, WaitsTheDelayBeforeAnswering) {
    Termsim sim = StartTermsim({"--once", "--delay-ms", "600"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    // Taken before the send, so the measured time covers the whole delay. The bound of 550 ms
    // leaves 50 ms of slack below the 600 asked for.
    const auto sent = Clock::now();
    ASSERT_TRUE(client.Send(PaymentFrame()));
    ASSERT_FALSE(client.Read(1, 0ms).frames.empty());
    // A lower bound only: a slow machine makes the answer later, never earlier.
    EXPECT_GE(Clock::now() - sent, 550ms);
}

TEST(Termsim, SendsHeartbeats) {
    // This scenario sends no answer, so heartbeats are the only bytes to expect. The client sends
    // no request either, so they must start without one.
    Termsim sim = StartTermsim({"--once", "--scenario", "no-answer", "--heartbeat-ms", "50"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    std::string bytes;
    // 1000 frames never come, so this reads for the full 600 ms. At one byte every 50 ms about 12
    // are due; asking for 4 leaves room for a busy machine.
    for (const std::string& read : client.Read(1000, 0ms, 600ms).reads) bytes += read;
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.find_first_not_of('\xFF'), std::string::npos) << Konvert(bytes);
}

TEST(Termsim, ServesConnectionsOneAfterAnotherUpToTheLimit) {
    Termsim sim = StartTermsim({"--max-connections", "2"});
    ASSERT_NE(sim.port, 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Closed at the end of each pass. The simulator serves one connection at a time and would
        // otherwise go on waiting for a confirmation before it took the next.
        Client client(sim.port);
        ASSERT_TRUE(client.Send(PaymentFrame()));
        EXPECT_EQ(client.Read(2, 0ms).frames.size(), 2u);
    }
    EXPECT_EQ(sim.process->WaitForExit(), 0);
    EXPECT_NE(sim.process->Stdout().find("connection 2 ended"), std::string::npos);
}

#ifndef _WIN32
// Linux only: Wine, with no console behind the test, delivers no Ctrl+Break
// to the child, so the Windows stop path is not exercised under it.
TEST(Termsim, StopsCleanlyOnSigterm) {
    Termsim sim = StartTermsim({});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port); // a connection in progress must not keep it alive
    // The signal must come after the connection was accepted; sent earlier, it would test only a
    // simulator that is idle.
    ASSERT_TRUE(sim.process->WaitForLine("connection 1 from"));
    sim.process->Signal(SIGTERM);
    EXPECT_EQ(sim.process->WaitForExit(), 0);
}
#endif

// Wire bytes of the two scenarios whose framing is the point, cut by the sizes
// the test knows rather than by any framing rule.
TEST(Termsim, OverstatedLengthScenarioWritesOneMoreThanTheData) {
    Termsim sim = StartTermsim({"--once", "--scenario", "overstated-length"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    ASSERT_TRUE(client.Send(PaymentFrame()));
    // 38 bytes of overhead and 13 of data make 51; with the acknowledgement's 38 in front, 89
    // bytes are expected.
    const std::size_t finalBytes = FrameLayout::kOverhead + kApproved.size();
    const Received got = client.ReadBytes(FrameLayout::kOverhead + finalBytes);
    ASSERT_EQ(got.bytes.size(), FrameLayout::kOverhead + finalBytes) << Konvert(got.bytes);
    ExpectAnswer(got.bytes.substr(0, FrameLayout::kOverhead), "TERM0001", kAck);
    // 000E is 14, one more than the 13 bytes sent. Data and CRC are still expected to be right, so
    // the length is the only fault.
    ExpectAnswer(got.bytes.substr(FrameLayout::kOverhead), "TERM0001", kApproved, "000E");

    // The overstated length changes only what is sent; the simulator still takes the confirmation
    // as usual.
    ASSERT_TRUE(client.Send(Confirmation("TERM0001")));
    EXPECT_TRUE(sim.process->WaitForLine("confirmation received, identifier 'TERM0001'")) << sim.process->Stdout();
}

TEST(Termsim, StrayFragmentScenarioWritesAnAbortedFrameBeforeTheAnswers) {
    Termsim sim = StartTermsim({"--once", "--scenario", "stray-fragment"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    ASSERT_TRUE(client.Send(PaymentFrame()));
    // 13 bytes: STX, the tag and the identifier, with no further fields and no ETX.
    const std::string fragment = "\x02"
                                 "B001"
                                 "TERM0001";
    // 13 for the fragment, 38 for the acknowledgement and 51 for the approval: 102 bytes.
    const std::size_t total = fragment.size() + FrameLayout::kOverhead + FrameLayout::kOverhead + kApproved.size();
    const Received got = client.ReadBytes(total);
    ASSERT_EQ(got.bytes.size(), total) << Konvert(got.bytes);
    EXPECT_EQ(got.bytes.substr(0, fragment.size()), fragment);
    ExpectAnswer(got.bytes.substr(fragment.size(), FrameLayout::kOverhead), "TERM0001", kAck);
    ExpectAnswer(got.bytes.substr(fragment.size() + FrameLayout::kOverhead), "TERM0001", kApproved);
}

TEST(Termsim, HalfCloseScenarioStillReadsTheConfirmation) {
    // Heartbeats are switched on because they have to stop once the simulator has closed its
    // sending side; one written after that would show up as "send failed", checked at the end.
    Termsim sim = StartTermsim({"--once", "--scenario", "final-then-half-close", "--heartbeat-ms", "50"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    ASSERT_TRUE(client.Send(PaymentFrame()));
    const Received got = client.Read(2);
    ASSERT_EQ(got.frames.size(), 2u) << sim.process->Stdout();
    // The end of the stream closes only the direction towards the client, so the client can still
    // send its confirmation below.
    ASSERT_TRUE(got.eof) << "no end of stream after the approval";
    ExpectAnswer(got.frames[1], "TERM0001", kApproved);

    ASSERT_TRUE(client.Send(Confirmation("TERM0001")));
    EXPECT_TRUE(sim.process->WaitForLine("confirmation received, identifier 'TERM0001'")) << sim.process->Stdout();
    // Only after the confirmation: this ends the client's direction too, and the simulator then
    // reports the close and exits because of --once.
    client.ShutDownSending();
    EXPECT_TRUE(sim.process->WaitForLine("connection closed by the client")) << sim.process->Stdout();
    EXPECT_EQ(sim.process->WaitForExit(), 0);
    EXPECT_EQ(sim.process->Stdout().find("no confirmation"), std::string::npos) << sim.process->Stdout();
    EXPECT_EQ(sim.process->Stdout().find("send failed"), std::string::npos) << sim.process->Stdout();
}

TEST(Termsim, HalfCloseScenarioReportsAClientThatLeavesUnconfirmed) {
    Termsim sim = StartTermsim({"--once", "--scenario", "final-then-half-close", "--confirm-wait-ms", "3000"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    ASSERT_TRUE(client.Send(PaymentFrame()));
    ASSERT_TRUE(client.Read(2).eof);
    client.ShutDownSending();
    // Waiting at most 1000 ms, well inside the 3000 ms window, shows that the report comes from
    // the client's leaving and not from the window running out.
    EXPECT_TRUE(sim.process->WaitForLine("no confirmation (the connection ended)", 1000ms)) << sim.process->Stdout();
}

// The simulator's check of received frames, on frames cut as the stream gives them.
struct CheckCase {
    const char* name;
    std::string frame;
    // Empty for a correct frame. The number of faults must match too, so one the case does not
    // list fails the test.
    std::vector<std::string> faults; // a part of each expected fault, in order
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class FrameCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(FrameCheck, NamesEachFault) {
    const CheckCase& c = GetParam();
    // Works on bytes alone, without a running simulator, so each rule can be tried on a frame
    // built for it.
    const std::vector<std::string> found = FrameMismatches(c.frame);
    ASSERT_EQ(found.size(), c.faults.size()) << testing::PrintToString(found);
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_NE(found[i].find(c.faults[i]), std::string::npos) << found[i];
}

// The payment data's CRC, 7673, has only digits. This data is needed to show that letters are
// accepted in upper case and that 9dd6 is a fault.
const std::string kAbc = "abc"; // CRC 0x9DD6, with letters

// The payment data is 22 bytes, 0016 in hex, so 0015 is one short and 0022 is the decimal reading.
// Without data both A5A5 and 0000 pass as CRC field; with data 0000 is a fault. A payment frame
// has 38 + 22 = 60 bytes, so substr(0, 59) drops just the ETX. Several faults are listed as tag,
// length, CRC. A frame under 38 bytes gets the size fault alone, as its fields cannot be read.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameCheck,
    testing::Values(
        CheckCase{"request", PaymentFrame(), {}}, CheckCase{"acknowledgement", Confirmation("TERM0001"), {}},
        CheckCase{"empty data zero crc", Frame("TERM0001", "", "0000"), {}},
        CheckCase{"letters in crc", Frame("", kAbc, "9DD6"), {}},
        CheckCase{"wrong crc", Frame("", PaymentData(), "1234"), {"CRC field '1234', expected '7673'"}},
        CheckCase{"lower case crc", Frame("", kAbc, "9dd6"), {"CRC field '9dd6', expected '9DD6'"}},
        CheckCase{"data with ack field", Frame("", kAbc, "A5A5"), {"CRC field 'A5A5', expected '9DD6'"}},
        CheckCase{"no data odd crc", Frame("TERM0001", "", "ABCD"), {"CRC field 'ABCD' in a frame without data"}},
        CheckCase{"length one short",
                  Frame("", PaymentData(), "7673", "0015"),
                  {"length field '0015', expected '0016' for 22 bytes of data"}},
        CheckCase{
            "length in decimal", Frame("", PaymentData(), "7673", "0022"), {"length field '0022', expected '0016'"}},
        CheckCase{
            "length not hex", Frame("", PaymentData(), "7673", "00<FS>6"), {"length field '00<FS>6', expected '0016'"}},
        CheckCase{"ack with length", Frame("TERM0001", "", "A5A5", "0001"), {"length field '0001', expected '0000'"}},
        CheckCase{"tag", WithTag(PaymentFrame(), "B002"), {"tag 'B002', expected 'B001'"}},
        CheckCase{"no etx", PaymentFrame().substr(0, 59) + "x", {"last byte 'x', expected '<ETX>'"}},
        CheckCase{"all wrong",
                  WithTag(Frame("", PaymentData(), "0000", "0001"), "b001"),
                  {"tag 'b001'", "length field '0001'", "CRC field '0000'"}},
        CheckCase{"short",
                  std::string("\x02"
                              "B001") +
                      kETX,
                  {"6 bytes, shorter than the 38"}}),
    [](const testing::TestParamInfo<CheckCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Malformed requests as the running simulator sees them: reported and answered
// by default, reported and left unanswered with --strict.
struct MalformedCase {
    const char* name;
    std::string request;
    std::string mismatch; // the trace line
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

// Both tests below run for each case, so a new malformed request is tried with and without
// --strict.
class TermsimMalformedRequest : public testing::TestWithParam<MalformedCase> {};

TEST_P(TermsimMalformedRequest, IsReportedAndAnsweredByDefault) {
    const MalformedCase& c = GetParam();
    Termsim sim = StartTermsim({"--once"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    ASSERT_TRUE(client.Send(c.request));
    // The trace shows received bytes in the notation, hence Konvert. The frame is traced even
    // though it is malformed.
    EXPECT_TRUE(sim.process->WaitForLine("recv " + Konvert(c.request))) << sim.process->Stdout();
    EXPECT_TRUE(sim.process->WaitForLine(c.mismatch)) << sim.process->Stdout();
    EXPECT_EQ(client.Read(2, 0ms).frames.size(), 2u);
}

TEST_P(TermsimMalformedRequest, GetsNoAnswerWhenStrict) {
    const MalformedCase& c = GetParam();
    Termsim sim = StartTermsim({"--once", "--strict"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    ASSERT_TRUE(client.Send(c.request));
    EXPECT_TRUE(sim.process->WaitForLine(c.mismatch)) << sim.process->Stdout();
    EXPECT_TRUE(sim.process->WaitForLine("malformed frame ignored (--strict): no answer")) << sim.process->Stdout();
    // Read only after the trace says the frame was dropped; a silence measured earlier could just
    // mean it had not been looked at yet.
    EXPECT_TRUE(client.Read(0, 200ms).bytes.empty());

    // The same connection still serves a good request.
    ASSERT_TRUE(client.Send(PaymentFrame()));
    // Counts from the start of the connection, so exactly 2 also shows that the malformed request
    // got no late answer.
    const Received got = client.Read(2);
    ASSERT_EQ(got.frames.size(), 2u) << sim.process->Stdout();
    ExpectAnswer(got.frames[1], "TERM0001", kApproved);
}

// These names go into the test names unchanged, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Requests, TermsimMalformedRequest,
    testing::Values(MalformedCase{"crc", Frame("", PaymentData(), "1234"),
                                  "mismatch: CRC field '1234', expected '7673'"},
                    MalformedCase{"length", Frame("", PaymentData(), "7673", "0015"),
                                  "mismatch: length field '0015', expected '0016' for 22 bytes of data"},
                    MalformedCase{"tag", WithTag(PaymentFrame(), "B002"), "mismatch: tag 'B002', expected 'B001'"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST(Termsim, GoodFramesGiveNoMismatch) {
    Termsim sim = StartTermsim({"--once", "--strict"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    ASSERT_TRUE(client.Send(PaymentFrame()));
    const Received got = client.Read(2);
    ASSERT_EQ(got.frames.size(), 2u);
    ASSERT_TRUE(client.Send(Confirmation("TERM0001")));
    EXPECT_TRUE(sim.process->WaitForLine("confirmation received")) << sim.process->Stdout();
    // Looked up after the confirmation was reported, when both the request and the confirmation
    // have been through the check.
    EXPECT_EQ(sim.process->Stdout().find("mismatch"), std::string::npos) << sim.process->Stdout();
}

TEST(Termsim, StrictTakesNoMalformedConfirmation) {
    Termsim sim = StartTermsim({"--once", "--strict"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    ASSERT_TRUE(client.Send(PaymentFrame()));
    ASSERT_EQ(client.Read(2).frames.size(), 2u);
    // A confirmation that is right in all but its tag, so nothing else can be the cause of its
    // refusal.
    ASSERT_TRUE(client.Send(WithTag(Confirmation("TERM0001"), "B00X")));
    EXPECT_TRUE(sim.process->WaitForLine("mismatch: tag 'B00X'")) << sim.process->Stdout();
    EXPECT_TRUE(sim.process->WaitForLine("malformed frame ignored (--strict): not taken as a confirmation"));
    // Still waiting when the client leaves: the malformed frame did not end the wait.
    client.Close();
    // The window here is 20 seconds, so the reason in brackets shows that the wait was still open
    // and was ended by the close.
    EXPECT_TRUE(sim.process->WaitForLine("no confirmation (the connection ended)")) << sim.process->Stdout();
    EXPECT_EQ(sim.process->Stdout().find("confirmation received"), std::string::npos);
}

TEST(Termsim, HelpAndBadCommandLines) {
    const ToolRun help = RunTool({ToolPath("ulkprog-termsim"), "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // This list is kept by hand: a new option or scenario is covered only once it is added here.
    for (const char* option : {"--port",
                               "--scenario",
                               "--code",
                               "--terminal-id",
                               "--auth-code",
                               "--delay-ms",
                               "--heartbeat-ms",
                               "--confirm-wait-ms",
                               "--split-at",
                               "--idle-ms",
                               "--once",
                               "--max-connections",
                               "approve",
                               "decline",
                               "no-answer",
                               "ack-only",
                               "close-after-ack",
                               "reset",
                               "split",
                               "merged-ack-final",
                               "final-then-ack",
                               "bad-code",
                               "--strict",
                               "final-then-half-close",
                               "overstated-length",
                               "two-finals",
                               "stray-fragment",
                               "leftover-approval",
                               "reset-after-confirmation",
                               "--script",
                               "read-request",
                               "expect-confirmation"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    // Each command line has one mistake: 65536 is one above the highest port, SHORT has fewer than
    // the eight characters of an identifier, 1000 has more than three digits, a switch such as
    // --once takes no value, and --script excludes --scenario.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--port", "abc"},
        {"--port", "65536"},
        {"--port"},
        {"--scenario", "nope"},
        {"--terminal-id", "SHORT"},
        {"--code", "1000"},
        {"--delay-ms", "-5"},
        {"--once=yes"},
        {"--strict=yes"},
        {"stray"},
        {"--script"},
        {"--script", "x.txt", "--scenario", "approve"},
    };
    for (const auto& args : bad) {
        std::vector<std::string> argv = {ToolPath("ulkprog-termsim")};
        argv.insert(argv.end(), args.begin(), args.end());
        const ToolRun run = RunTool(argv);
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_NE(run.err.find("ulkprog-termsim: "), std::string::npos) << args[0];
        // A refused command line must end the program before it opens its port.
        EXPECT_EQ(run.out.find("listening"), std::string::npos) << args[0];
    }
}

// A script written for the test, in a directory of its own, removed with it.
class ScriptFile {
public:
    explicit ScriptFile(const std::string& text) : path_(dir_.Write("script.txt", text).string()) {}
    const std::string& Path() const { return path_; }

private:
    // Must stay declared before path_: members are built in this order, and path_ is set from a
    // file written into this directory.
    ScratchDir dir_{"termsim"};
    std::string path_;
};

// Steps before read-request run at accept; frame builds header, length and
// CRC around data in the notation; raw sends bytes as they are; together
// joins writes; a Windows file's CR LF and comments change nothing.
TEST(TermsimScript, FollowsTheStepsOfAFile) {
    // The first raw line has to be sent at accept. No confirmation is ever sent by the client, so
    // the 200 ms wait runs out, and the 13 bytes joined by "together 2" follow, with {terminal-id}
    // replaced by the value from the command line.
    const ScriptFile script("# greeting before any request\r\n"
                            "raw <0xFF><0xFF>   # a heartbeat of the terminal's\r\n"
                            "\r\n"
                            "read-request\r\n"
                            "frame <FS>X1<SPC>2<NUL>\r\n"
                            "expect-confirmation 200\r\n"
                            "together 2\r\n"
                            "raw <STX>B001\r\n"
                            "raw {terminal-id}\r\n"
                            "half-close\r\n");
    Termsim sim = StartTermsim({"--once", "--script", script.Path(), "--terminal-id", "ABCDEFGH"});
    ASSERT_NE(sim.port, 0) << sim.process->Stderr();
    Client client(sim.port);
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.ReadBytes(2).bytes, "\xFF\xFF") << "not written at accept";

    ASSERT_TRUE(client.Send(PaymentFrame()));
    // The length is given because the data ends in a NUL, which a plain string literal would lose.
    // The notation <SPC> and <NUL> must arrive as these single bytes.
    const std::string data("\x1C"
                           "X1 2\0",
                           6);
    // 2 + 38 + 6 + 12 is 58. The greeting and the frame make only 46, so the count is reached only
    // when the last 13 bytes have come, 59 in all.
    const Received got = client.ReadBytes(2 + FrameLayout::kOverhead + data.size() + 12, 250ms);
    ASSERT_EQ(got.frames.size(), 1u) << sim.process->Stdout();
    ExpectAnswer(got.frames[0], "ABCDEFGH", data);
    EXPECT_TRUE(sim.process->WaitForLine("no confirmation")) << sim.process->Stdout();

    // Asks for more frames than can come, so the read ends with the half-close, or after 3 seconds
    // without one.
    const Received end = client.Read(1000, 0ms);
    EXPECT_TRUE(end.eof) << "no half-close";
    EXPECT_EQ(end.bytes.substr(end.bytes.size() - 13), "\x02"
                                                       "B001ABCDEFGH");
    // A read equal to these 13 bytes shows that both raw writes went out together and apart from
    // the frame before them.
    EXPECT_NE(std::find(end.reads.begin(), end.reads.end(),
                        "\x02"
                        "B001ABCDEFGH"),
              end.reads.end())
        << "the two raw writes not in one read";
    EXPECT_TRUE(sim.process->WaitForLine("end of script")) << sim.process->Stdout();
}

// A script without read-request answers the first request; wait holds the
// next step back; a confirmation counts only after the write before it.
TEST(TermsimScript, ImpliesReadRequestAndWaits) {
    const ScriptFile script("wait 300\nack\nexpect-confirmation 2000\n");
    Termsim sim = StartTermsim({"--once", "--script", script.Path()});
    ASSERT_NE(sim.port, 0) << sim.process->Stderr();
    Client client(sim.port);
    // 200 ms of silence, with no request sent, shows that the implied read-request holds back the
    // first step.
    EXPECT_TRUE(client.Read(0, 200ms).bytes.empty()) << "answered before any request";
    const auto sent = Clock::now();
    ASSERT_TRUE(client.Send(PaymentFrame()));
    const Received got = client.Read(1, 0ms);
    ASSERT_EQ(got.frames.size(), 1u);
    // Had the 300 ms been counted from accept, about 200 would be gone already and the answer
    // would come some 100 ms after the request, below this bound.
    EXPECT_GE(Clock::now() - sent, 250ms); // a lower bound only
    ExpectAnswer(got.frames[0], "TERM0001", kAck);
    ASSERT_TRUE(client.Send(Confirmation("TERM0001")));
    EXPECT_TRUE(sim.process->WaitForLine("confirmation received, identifier 'TERM0001'"));
    EXPECT_TRUE(sim.process->WaitForLine("end of script")) << sim.process->Stdout();
    EXPECT_EQ(sim.process->Stdout().find("no confirmation"), std::string::npos) << sim.process->Stdout();
}

TEST(TermsimScript, LeftoverApprovalComesBeforeTheRequestWhichIsDeclined) {
    Termsim sim = StartTermsim({"--once", "--scenario", "leftover-approval", "--confirm-wait-ms", "300"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    // Read before anything is sent, so the approval cannot be an answer to this client's request.
    // Its FOLD001 differs from the F123456 of an ordinary approval.
    const Received before = client.Read(1);
    ASSERT_EQ(before.frames.size(), 1u) << "nothing at accept: " << sim.process->Stdout();
    ExpectAnswer(before.frames[0], "TERM0001",
                 "\x1C"
                 "R000"
                 "\x1C"
                 "FOLD001");

    ASSERT_TRUE(client.Send(PaymentFrame()));
    // 3 counts the leftover approval already read, so two more frames are awaited: the
    // acknowledgement and the decline.
    const Received got = client.Read(3);
    ASSERT_EQ(got.frames.size(), 3u) << sim.process->Stdout();
    ExpectAnswer(got.frames[1], "TERM0001", kAck);
    ExpectAnswer(got.frames[2], "TERM0001", kDeclined);
    EXPECT_TRUE(sim.process->WaitForLine("no confirmation")) << sim.process->Stdout();
}

#ifndef _WIN32
// Linux only, as the reset scenario's check: Wine reports a reset as an
// orderly close.
TEST(TermsimScript, ResetAfterConfirmationResetsOnceConfirmed) {
    Termsim sim = StartTermsim({"--once", "--scenario", "reset-after-confirmation", "--confirm-wait-ms", "3000"});
    ASSERT_NE(sim.port, 0);
    Client client(sim.port);
    ASSERT_TRUE(client.Send(PaymentFrame()));
    const Received got = client.Read(2);
    ASSERT_EQ(got.frames.size(), 2u) << sim.process->Stdout();
    // The read stayed quiet for 250 ms after the approval, so a reset sent without waiting for the
    // confirmation would have been seen here.
    EXPECT_FALSE(got.reset || got.eof) << "ended before the confirmation";
    ExpectAnswer(got.frames[1], "TERM0001", kApproved);

    ASSERT_TRUE(client.Send(Confirmation("TERM0001")));
    // Reads until the reset, for at most 1 second. The confirmation window is 3 seconds, so its
    // running out cannot be what caused the reset.
    EXPECT_TRUE(client.Read(1000, 0ms, 1000ms).reset) << sim.process->Stdout();
    EXPECT_TRUE(sim.process->WaitForLine("confirmation received, identifier 'TERM0001'"));
    EXPECT_TRUE(sim.process->WaitForLine("resetting the connection"));
    EXPECT_EQ(sim.process->Stdout().find("no confirmation"), std::string::npos) << sim.process->Stdout();
}
#endif

// Each mistake is named with the file and its line, before the simulator listens.
TEST(TermsimScript, RefusesABadScriptNamingItsLine) {
    const struct {
        const char* text;
        int line;
        const char* what;
    } cases[] = {
        {"read-request\nack\nbogus 1\n", 3, "unknown step 'bogus'"},
        {"# comment\n\nwait soon\n", 3, "'soon' is not a time in milliseconds"},
        {"wait -5\n", 1, "'-5' is not"},
        {"final 1000\n", 1, "'1000' is not a response code"},
        {"final 000 12 34\n", 1, "usage: final CODE [AUTH]"},
        {"raw <STX>\x02\n", 1, "is not in the notation"},
        {"frame <FS>R000<FS>F{cod}\n", 1, "unknown value '{cod}'"},
        {"final {code:5x}\n", 1, "the default is not a response code"},
        {"expect-confirmation 1x\n", 1, "'1x' is not"},
        {"ack\ntogether 2\nack\nwait 5\n", 2, "'together' is followed by 1"},
        {"cut half 100\nclose\n", 1, "'cut' is not followed by a writing step"},
        {"length +1\nraw <ETX>\n", 1, "'length' applies to a frame"},
        {"ack extra\n", 1, "usage: ack"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ScriptFile script(c.text);
        const ToolRun run = RunTool({ToolPath("ulkprog-termsim"), "--port", "0", "--script", script.Path()});
        EXPECT_EQ(run.exitCode, 2);
        // The path, the line and the colon are matched as one piece, so the right number must
        // stand next to the file's name.
        EXPECT_NE(run.err.find(script.Path() + ":" + std::to_string(c.line) + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.what), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("listening"), std::string::npos);
    }
    // A script that cannot be opened has no line to name; the message gives the path as it was
    // typed, with the same exit code 2.
    const ToolRun missing = RunTool({ToolPath("ulkprog-termsim"), "--script", "no-such-script.txt"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("cannot open the script 'no-such-script.txt'"), std::string::npos) << missing.err;
}

} // namespace
