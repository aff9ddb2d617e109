/*
 * Cuts reads of a byte stream into pieces and checks each piece's bytes and flags. One cutter
 * object remembers an unfinished frame from one Cut call to the next, so the order of the calls
 * matters, and Reset drops that memory. Expected pieces are listed by hand and compared in stream
 * order.
 */
#include "connection/traffic_pieces.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/frame.h"

namespace {

// A frame of `total` bytes: STX, filler, ETX.
std::string Frame(std::size_t total, char fill = 'a') {
    // Needs a total of at least 2: the subtraction is unsigned and would wrap below that.
    return std::string(1, kSTX) + std::string(total - 2, fill) + std::string(1, kETX);
}

struct Expected {
    std::string bytes;
    bool frame;
    // True only for a piece that carries on a frame begun in an earlier read; the frame's first
    // piece has false.
    bool continues;
};

void ExpectPieces(const std::vector<TrafficPiece>& got, const std::vector<Expected>& expected) {
    // A wrong count leaves this helper at once, so the loop can't index past the shorter list.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(got[i].bytes), expected[i].bytes);
        EXPECT_EQ(got[i].frame, expected[i].frame);
        EXPECT_EQ(got[i].continues, expected[i].continues);
    }
}

TEST(TrafficPieces, EachFrameAndEachRunOutsideFramesIsAPieceOfItsOwn) {
    const std::string a = Frame(FrameLayout::kOverhead), b = Frame(60, 'b');
    // An ETX before the 38th byte is data of the header, not the frame's end.
    const std::string early =
        std::string(1, kSTX) + "x" + std::string(1, kETX) + std::string(34, 'y') + std::string(1, kETX);
    const std::string noise("\xFF\xFF", 2);
    const struct {
        const char* what;
        std::string read;
        std::vector<Expected> pieces;
    } cases[] = {
        {"one frame", a, {{a, true, false}}},
        {"two frames in one read", a + b, {{a, true, false}, {b, true, false}}},
        {"noise before, between and after",
         noise + a + "zz" + b + noise,
         {{noise, false, false}, {a, true, false}, {"zz", false, false}, {b, true, false}, {noise, false, false}}},
        {"an early ETX", early, {{early, true, false}}},
        {"an STX inside an unfinished frame starts the next",
         a.substr(0, 10) + b,
         {{a.substr(0, 10), true, false}, {b, true, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new cutter for each case, so that no unfinished frame leaks into the next.
        TrafficPieces pieces;
        ExpectPieces(pieces.Cut(c.read), c.pieces);
    }
}

TEST(TrafficPieces, AFrameSplitOverReadsGoesOnInTheNextUntilANewConnection) {
    const std::string a = Frame(50);
    TrafficPieces pieces;
    ExpectPieces(pieces.Cut(a.substr(0, 20)), {{a.substr(0, 20), true, false}});
    ExpectPieces(pieces.Cut(a.substr(20, 10)), {{a.substr(20, 10), true, true}});
    ExpectPieces(pieces.Cut(a.substr(30) + "zz"), {{a.substr(30), true, true}, {"zz", false, false}});

    ExpectPieces(pieces.Cut(a.substr(0, 20)), {{a.substr(0, 20), true, false}});
    pieces.Reset();
    // With the start forgotten, the remaining 30 bytes hold no STX and count as outside frames,
    // despite their ETX.
    ExpectPieces(pieces.Cut(a.substr(20)), {{a.substr(20), false, false}});
}

TEST(TrafficPieces, AFrameLongerThanAnyEndsAtTheBound) {
    // STX plus filler makes kMaxFrameBytes + 6 bytes without an ETX: the first kMaxFrameBytes + 1
    // stay a frame, the last 5 fall outside.
    const std::string endless = std::string(1, kSTX) + std::string(FrameLayout::kMaxFrameBytes + 5, 'q');
    TrafficPieces pieces;
    ExpectPieces(pieces.Cut(endless), {{endless.substr(0, FrameLayout::kMaxFrameBytes + 1), true, false},
                                       {endless.substr(FrameLayout::kMaxFrameBytes + 1), false, false}});
}

} // namespace
