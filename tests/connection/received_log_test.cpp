#include "connection/received_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/notation.h"

using namespace std::string_literals;

namespace {

std::string Frame(const std::string& data) {
    return std::string{kSTX} + "B001TERM0001261218090507" + "0000" + HexField(static_cast<std::uint32_t>(data.size())) +
           HexField(Crc16(data)) + data + kETX;
}

// The bytes the lines give back, and what the left-out lines count.
struct ReadBack {
    std::string bytes;
    unsigned long long leftOut = 0;
    unsigned long long framesLeftOut = 0;
};
ReadBack Join(const std::vector<std::string>& lines) {
    ReadBack r;
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with("server> ")) << line;
        const std::string text = line.substr(8);
        if (const auto n = ReadLeftOutLine(text)) {
            (n->frames ? r.framesLeftOut : r.leftOut) += n->count;
            continue;
        }
        const auto bytes = ReadOneToOne(text, false);
        EXPECT_TRUE(bytes.has_value()) << text;
        r.bytes += bytes.value_or("");
    }
    return r;
}

} // namespace

TEST(ReceivedLog, NormalTrafficIsOneLinePerReadAsKonvertWritesIt) {
    ReceivedLog log;
    // clang-format off
    const std::string read = "\xFF\xFF"s + Frame("\x1CR000\x1C" "F123456");
    // clang-format on
    EXPECT_EQ(log.Lines(read), std::vector<std::string>{"server> " + Konvert(read)});
    EXPECT_EQ(log.Lines(""), std::vector<std::string>{"server> "});
    // No control byte is written raw: the line stays one line.
    EXPECT_EQ(log.Lines("R\x0B"
                        "0\x0C\x1E\x85"),
              std::vector<std::string>{"server> R<0x0B>0<0x0C><0x1E><0x85>"});
    EXPECT_TRUE(log.Flush().empty());
}

TEST(ReceivedLog, NoiseBeyondTheBoundIsCountedAndFramesStayWhole) {
    ReceivedLog log(10);
    std::vector<std::string> lines = log.Lines(std::string(25, '\xFF'));
    const std::string frame = Frame("\x1CR000");
    for (const std::string& line : log.Lines("\xFF\xFF"s + frame + "xyz")) lines.push_back(line);
    ReadBack back = Join(lines);
    EXPECT_EQ(back.bytes, std::string(10, '\xFF') + frame);
    EXPECT_EQ(back.leftOut, 27u - 10u);
    // Counted before the frame, which follows at once.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "server> (17 bytes outside frames not logged)");
    EXPECT_EQ(log.Flush(), std::vector<std::string>{"server> (3 bytes outside frames not logged)"});
    EXPECT_TRUE(log.Flush().empty());
}

TEST(ReceivedLog, LongReadsAndLongFramesComeInPiecesThatJoinBack) {
    ReceivedLog log;
    const std::string frame = Frame(std::string(FrameLayout::kMaxDataBytes, '\x1C'));
    const std::string read = frame + frame + std::string(100000, ' ');
    const std::vector<std::string> lines = log.Lines(read);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 8 + 6 * kLogPieceBytes);
    EXPECT_GT(lines.size(), 2u);
    EXPECT_EQ(Join(lines).bytes, read);
}

TEST(ReceivedLog, OnlyItsOwnLinesReadAsLeftOut) {
    const auto bytes = ReadLeftOutLine("(17 bytes outside frames not logged)");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->count, 17u);
    EXPECT_FALSE(bytes->frames);
    const auto frames = ReadLeftOutLine("(3 frames not logged)");
    ASSERT_TRUE(frames.has_value());
    EXPECT_EQ(frames->count, 3u);
    EXPECT_TRUE(frames->frames);
    for (const char* text : {"(bytes outside frames not logged)", "(1x bytes outside frames not logged)",
                             "17 bytes outside frames not logged", "<LT>", "( frames not logged)", "(3 frames)"})
        EXPECT_FALSE(ReadLeftOutLine(text).has_value()) << text;
}

// Beyond the frames' bound, frames are counted, not logged: but a request's
// first acknowledgements and final answers are still logged whole, also
// when they come in pieces, and the count stands where they were left out.
TEST(ReceivedLog, FramesBeyondTheBoundAreCountedButARequestsAnswersStayWhole) {
    const std::string status = Frame("\x1CX1");
    const std::string ack = std::string{kSTX} + "B001TERM0001261218090507" + "0000" + "0000" + "A5A5" + kETX;
    const std::string approval = Frame("\x1CR000\x1C"
                                       "F123456");
    ReceivedLog log(kNoiseLogBound, 2 * status.size());
    std::vector<std::string> lines = log.Lines(status + status + status);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Join(lines).bytes, status + status);
    log.NewRequest();
    std::string acks;
    for (std::size_t k = 0; k < kAnswersKeptPerRequest + 2; ++k) acks += ack;
    lines = log.Lines(acks + status + approval.substr(0, 20));
    // The status frame before is counted ahead of the first acknowledgement.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "server> (1 frames not logged)");
    for (const std::string& line : log.Lines(approval.substr(20) + status)) lines.push_back(line);
    ReadBack back = Join(lines);
    EXPECT_EQ(back.bytes, acks.substr(0, kAnswersKeptPerRequest * ack.size()) + approval);
    EXPECT_EQ(back.framesLeftOut, 1u + 2u + 1u);
    EXPECT_EQ(log.Flush(), std::vector<std::string>{"server> (1 frames not logged)"});
    // A new request's answers are logged again; a frame never finished
    // counts, but an answer without its ETX is logged, whether a new STX
    // or the run's end comes after it.
    log.NewRequest();
    const std::string noEtx = approval.substr(0, approval.size() - 1);
    back = Join(log.Lines(ack + approval.substr(0, 30) + noEtx + ack + noEtx));
    EXPECT_EQ(back.bytes, ack + noEtx + ack);
    EXPECT_EQ(back.framesLeftOut, 1u);
    EXPECT_EQ(log.Flush(), std::vector<std::string>{"server> " + KonvertOneToOne(noEtx)});
    EXPECT_TRUE(log.Flush().empty());
}

// A terminal that sends frames in a loop: the log of them stays within the
// bound, whatever the number of frames.
TEST(ReceivedLog, AFloodOfFramesStaysWithinTheBound) {
    const std::string status = Frame("\x1CX1\x1CZok");
    std::string read;
    for (int k = 0; k < 1000; ++k) read += status;
    ReceivedLog log;
    std::size_t logged = 0;
    unsigned long long counted = 0;
    const int reads = static_cast<int>(3 * kFrameLogBound / read.size());
    for (int k = 0; k < reads; ++k) {
        for (const std::string& line : log.Lines(read)) {
            const auto n = ReadLeftOutLine(std::string_view(line).substr(8));
            if (n) {
                counted += n->count;
            } else {
                logged += line.size();
            }
        }
    }
    for (const std::string& line : log.Flush()) counted += ReadLeftOutLine(std::string_view(line).substr(8))->count;
    const std::size_t frames = static_cast<std::size_t>(reads) * 1000;
    const std::size_t loggedFrames = frames - counted;
    EXPECT_LE(loggedFrames * status.size(), kFrameLogBound + status.size());
    EXPECT_GE(loggedFrames * status.size(), kFrameLogBound);
    EXPECT_LT(logged, 2 * kFrameLogBound);
}
