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
};
ReadBack Join(const std::vector<std::string>& lines) {
    ReadBack r;
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with("server> ")) << line;
        const std::string text = line.substr(8);
        if (const auto n = ReadLeftOutLine(text)) {
            r.leftOut += *n;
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
    EXPECT_EQ(log.Flush(), std::nullopt);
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
    EXPECT_EQ(log.Flush(), std::optional<std::string>("server> (3 bytes outside frames not logged)"));
    EXPECT_EQ(log.Flush(), std::nullopt);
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

TEST(ReceivedLog, OnlyItsOwnLineReadsAsLeftOut) {
    EXPECT_EQ(ReadLeftOutLine("(17 bytes outside frames not logged)"), std::optional<unsigned long long>(17));
    for (const char* text : {"(bytes outside frames not logged)", "(1x bytes outside frames not logged)",
                             "17 bytes outside frames not logged", "<LT>"})
        EXPECT_EQ(ReadLeftOutLine(text), std::nullopt) << text;
}
