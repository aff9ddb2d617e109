#include "connection/receive_buffer.h"

#include "protocol/frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string FS = "\x1C";
const std::string kHeartbeat = "\xFF\xFF";

std::string Hex4(std::size_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

// A frame with the given length field; the CRC field is not looked at here.
std::string FrameWithLength(const std::string& lengthField, const std::string& data,
                            const std::string& crcField = "1234") {
    return "\x02"
           "B001"
           "TERM0001"
           "140526124328"
           "0000" +
           lengthField + crcField + data + "\x03";
}

std::string Frame(const std::string& data) { return FrameWithLength(Hex4(data.size()), data); }

const std::string kAck = FrameWithLength("0000", "", "A5A5");
// An approval whose length and CRC are right and whose ETX is missing.
const std::string kApprovalData = FS + "R000" + FS + "FAB12";
const std::string kNoEtx = [] {
    std::string frame = FrameWithLength(Hex4(kApprovalData.size()), kApprovalData, Hex4(Crc16(kApprovalData)));
    frame.pop_back();
    return frame;
}();
// The same with a CRC field that does not match: not complete by its length.
const std::string kNoEtxWrongCrc = [] {
    std::string frame = FrameWithLength(Hex4(kApprovalData.size()), kApprovalData, "0001");
    frame.pop_back();
    return frame;
}();
const std::string kFinal = Frame(FS + "R000" + FS + "FAB12" + FS + "T00");

std::vector<std::string> Drain(ReceiveBuffer& buffer) {
    std::vector<std::string> frames;
    while (auto frame = buffer.NextFrame()) {
        frames.push_back(*frame);
    }
    return frames;
}

// The same through one reused text, as a reader of many frames takes them.
std::vector<std::string> DrainInto(ReceiveBuffer& buffer, std::string& frame) {
    std::vector<std::string> frames;
    while (buffer.NextFrameInto(frame)) frames.push_back(frame);
    return frames;
}

struct Step {
    std::string chunk;
    std::vector<std::string> frames; // expected out right after this chunk
};

struct StreamCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class ReceiveBufferStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(ReceiveBufferStreamTest, CutsFramesAsTheyComplete) {
    ReceiveBuffer buffer;
    const StreamCase& c = GetParam();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        buffer.Append(c.steps[i].chunk);
        EXPECT_EQ(Drain(buffer), c.steps[i].frames) << "after chunk " << i;
        EXPECT_LE(buffer.Size(), ReceiveBuffer::kLimit) << "after chunk " << i;
    }
}

// The length field claims 64 data bytes where the frame carries 14.
const std::string kLongClaim = FrameWithLength("0040", FS + "R000" + FS + "FAB12" + FS + "T0");
// The length field claims 2 data bytes, so it lands inside the data.
const std::string kShortClaim = FrameWithLength("0002", FS + "R000" + FS + "T00");
const std::string kNonHexClaim = FrameWithLength("00G0", FS + "R051" + FS + "T00");
// An ETX inside the header ends nothing, even when the length field fails.
const std::string kEtxInHeader = [] {
    std::string frame = kNonHexClaim;
    frame[8] = '\x03';
    return frame;
}();
// An STX in the data starts a new frame, so this frame is lost and the
// acknowledgement after it comes out whole.
const std::string kStxInData = Frame(FS + "X\x02\x03\x02" + FS + "R000");
// What a terminal leaves of a frame it aborted: an STX and a few bytes.
const std::string kStrayFragment = "\x02"
                                   "B001TERM0";

INSTANTIATE_TEST_SUITE_P(
    Streams, ReceiveBufferStreamTest,
    testing::Values(
        StreamCase{"WholeFrame", {{kFinal, {kFinal}}}},
        StreamCase{"SplitOverTwo", {{kFinal.substr(0, 20), {}}, {kFinal.substr(20), {kFinal}}}},
        StreamCase{"SplitOverThreeAcrossLengthField",
                   {{kFinal.substr(0, 31), {}}, {kFinal.substr(31, 10), {}}, {kFinal.substr(41), {kFinal}}}},
        StreamCase{"SplitJustBeforeEtx", {{kFinal.substr(0, kFinal.size() - 1), {}}, {"\x03", {kFinal}}}},
        StreamCase{"AckThenFinalInOneRead", {{kAck + kFinal, {kAck, kFinal}}}},
        StreamCase{"FinalThenAckInOneRead", {{kFinal + kAck, {kFinal, kAck}}}},
        StreamCase{"FinalThenStartOfAck", {{kFinal + kAck.substr(0, 5), {kFinal}}, {kAck.substr(5), {kAck}}}},
        StreamCase{"HeartbeatBetweenFrames", {{kAck + kHeartbeat + kFinal + kHeartbeat, {kAck, kFinal}}}},
        StreamCase{"HeartbeatAlone", {{kHeartbeat, {}}, {kAck, {kAck}}}},
        StreamCase{"GarbageBeforeStx", {{"noise\r\n\x03", {}}, {"\x7F" + kFinal, {kFinal}}}},
        StreamCase{"StxInsideDataStartsANewFrame", {{kStxInData + kAck, {kAck}}}},
        // The time stamp digits after the fragment are no length field to wait on.
        StreamCase{"StrayFragmentBeforeAckLosesNothing", {{kStrayFragment, {}}, {kAck + kFinal, {kAck, kFinal}}}},
        StreamCase{"StrayFragmentInSameRead", {{kStrayFragment + kAck + kFinal, {kAck, kFinal}}}},
        StreamCase{"ShortLengthIsNotLookedAt", {{kShortClaim + kAck, {kShortClaim, kAck}}}},
        StreamCase{"OverstatedLengthIsNotWaitedFor", {{kLongClaim, {kLongClaim}}, {kAck, {kAck}}}},
        StreamCase{
            "EtxBeforeThirtyEighthByteEndsNothing",
            {{kAck.substr(0, 20) + "\x03", {}}, {kAck.substr(20), {kAck.substr(0, 20) + "\x03" + kAck.substr(20)}}}},
        StreamCase{"NonHexLengthEndsAtFirstEtx",
                   {{kNonHexClaim.substr(0, kNonHexClaim.size() - 1), {}}, {"\x03" + kAck, {kNonHexClaim, kAck}}}},
        StreamCase{"EtxInHeaderIsNotTheEnd", {{kEtxInHeader, {kEtxInHeader}}}},
        // A frame without its ETX but whole by its length and CRC is complete
        // where its data ends, whatever follows and however the reads fell.
        StreamCase{"NoEtxThenAckInOneRead", {{kNoEtx + kAck, {kNoEtx + "\x03", kAck}}}},
        StreamCase{"NoEtxThenAckInTwoReads", {{kNoEtx, {kNoEtx + "\x03"}}, {kAck, {kAck}}}},
        StreamCase{"NoEtxThenNoiseThenAck", {{kNoEtx + "zz" + kAck, {kNoEtx + "\x03", kAck}}}},
        StreamCase{"NoEtxSplitInsideItsData",
                   {{kNoEtx.substr(0, 40), {}}, {kNoEtx.substr(40) + kAck, {kNoEtx + "\x03", kAck}}}},
        StreamCase{"NoEtxWithItsEtxLater", {{kNoEtx, {kNoEtx + "\x03"}}, {"\x03" + kAck, {kAck}}}},
        // A CRC that does not match completes nothing: the new STX drops it.
        StreamCase{"NoEtxWithAWrongCrcIsDropped", {{kNoEtxWrongCrc + kAck, {kAck}}}}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(ReceiveBufferTest, LargestFrameComesOutWhole) {
    const std::string largest = Frame(FS + std::string(65534, 'x'));
    ASSERT_EQ(largest.size(), ReceiveBuffer::kLimit);
    ReceiveBuffer buffer;
    std::vector<std::string> frames;
    for (std::size_t at = 0; at < largest.size(); at += 1000) {
        buffer.Append(std::string_view(largest).substr(at, 1000));
        for (auto& frame : Drain(buffer)) frames.push_back(frame);
    }
    buffer.Append(kAck);
    for (auto& frame : Drain(buffer)) frames.push_back(frame);
    EXPECT_EQ(frames, (std::vector<std::string>{largest, kAck}));
}

struct GarbageCase {
    const char* name;
    std::string garbage;
};

void PrintTo(const GarbageCase& c, std::ostream* os) { *os << c.name; }

class ReceiveBufferGarbageTest : public testing::TestWithParam<GarbageCase> {};

// However an oversized run is cut into reads, the buffer stays bounded, gives
// no frame out of it, and the next frame after it still comes out.
TEST_P(ReceiveBufferGarbageTest, ResynchronisesAtNextStx) {
    const std::string stream = GetParam().garbage + kFinal + kAck;
    for (const std::size_t chunk : {std::size_t{4096}, std::size_t{65537}, stream.size()}) {
        ReceiveBuffer buffer;
        std::vector<std::string> frames;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            buffer.Append(std::string_view(stream).substr(at, chunk));
            for (auto& frame : Drain(buffer)) frames.push_back(frame);
            EXPECT_LE(buffer.Size(), ReceiveBuffer::kLimit) << "chunk " << chunk << " at " << at;
        }
        EXPECT_EQ(frames, (std::vector<std::string>{kFinal, kAck})) << "chunk " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(Oversized, ReceiveBufferGarbageTest,
                         testing::Values(GarbageCase{"StxThenNoEtx", "\x02" + std::string(100000, 'x')},
                                         // The ETX lies beyond the longest possible frame, so it ends nothing.
                                         GarbageCase{"EtxBeyondLongestFrame",
                                                     "\x02" + std::string(70000, 'x') + "\x03" + std::string(10, 'y')},
                                         GarbageCase{"HeaderWithLengthThatNeverLands",
                                                     FrameWithLength("FFFF", std::string(80000, 'z')).substr(0, 80000)},
                                         // Every STX starts a candidate of its own; each must be given up
                                         // without searching the whole run again.
                                         GarbageCase{"LongRunOfStx",
                                                     std::string(150000, '\x02') + std::string(70000, 'x')}),
                         [](const testing::TestParamInfo<GarbageCase>& info) { return std::string(info.param.name); });

TEST(ReceiveBufferTest, ClearDropsPartialFrame) {
    ReceiveBuffer buffer;
    buffer.Append(kFinal.substr(0, 40));
    buffer.Clear();
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_FALSE(buffer.NextFrame().has_value());
    // The rest of the old frame is noise now; only the new frame counts.
    buffer.Append(kFinal.substr(40) + kAck);
    EXPECT_EQ(Drain(buffer), std::vector<std::string>{kAck});
    EXPECT_EQ(buffer.Size(), 0u);
}

// A fixed stream of valid frames and heartbeats gives the same frames however
// it is cut into reads.
TEST(ReceiveBufferTest, RandomSplitsGiveTheSameFrames) {
    std::mt19937 random(20140526);
    std::vector<std::string> expected;
    std::string stream;
    for (int i = 0; i < 300; ++i) {
        if (random() % 4 == 0) stream += kHeartbeat;
        std::string frame;
        if (random() % 3 == 0) {
            frame = kAck;
        } else {
            // Any data byte but STX and ETX, which would end or restart it.
            std::string data(random() % 400, '\0');
            for (char& c : data) {
                do {
                    c = static_cast<char>(random() % 256);
                } while (c == '\x02' || c == '\x03');
            }
            frame = Frame(data);
        }
        expected.push_back(frame);
        stream += frame;
    }

    ReceiveBuffer whole;
    whole.Append(stream);
    ASSERT_EQ(Drain(whole), expected);

    std::string reused;
    for (int run = 0; run < 20; ++run) {
        ReceiveBuffer buffer;
        std::vector<std::string> frames;
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t chunk = 1 + random() % (run < 10 ? 8 : 600);
            buffer.Append(std::string_view(stream).substr(at, chunk));
            at += chunk;
            // Every other run through a reused text, which keeps the room
            // of the longest frame so far.
            for (auto& frame : run % 2 == 0 ? Drain(buffer) : DrainInto(buffer, reused)) frames.push_back(frame);
        }
        ASSERT_EQ(frames, expected) << "run " << run;
        EXPECT_EQ(buffer.Size(), 0u);
    }
}

// STX and ETX are found eight bytes at a time: wherever they fall in a
// word, a stray ETX before the STX, an STX that restarts a frame and the ETX
// that ends it are each seen. A reused text longer or shorter than the frame
// comes out as exactly the frame, and is left as it was while none is whole.
TEST(ReceiveBufferTest, FindsStxAndEtxAtEveryPlaceInAWord) {
    std::string reused(200, 'z');
    for (std::size_t noise = 0; noise < 9; ++noise) {
        for (std::size_t data = 0; data < 17; ++data) {
            const std::string frame = Frame(std::string(data, 'a'));
            ReceiveBuffer buffer;
            buffer.Append(std::string(noise, 'x') + "\x03" + "\x02" + std::string(data, 'y') + frame +
                          "\x02"
                          "B0");
            ASSERT_TRUE(buffer.NextFrameInto(reused)) << noise << " " << data;
            ASSERT_EQ(reused, frame) << noise << " " << data;
            EXPECT_FALSE(buffer.NextFrameInto(reused));
            EXPECT_EQ(reused, frame);
            EXPECT_EQ(buffer.Size(), 3u);
        }
    }
}

} // namespace
