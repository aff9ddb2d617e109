/*
 * Checks how a request frame is put together and taken apart again. HexField and TimeStamp produce
 * the fixed-width texts, Telo joins them into a header in readable notation, and BuildFrame makes
 * the bytes. FrameView then finds each field in those bytes by position, including in frames cut
 * short. Length and CRC reach Telo and BuildFrame as ready text, so the caller works them out from
 * the data first.
 */
#include "protocol/frame.h"

#include <gtest/gtest.h>

#include <string>

namespace {
FrameTime At(int year, int month, int day, int hour, int minute, int second) {
    return FrameTime{year, month, day, hour, minute, second};
}
} // namespace

TEST(HexField, UpperCaseAtLeastFourDigits) {
    struct Case {
        std::uint32_t value;
        const char* text;
    };
    // Four digits are a minimum, not a limit: 0x10000 comes out as five characters, which would
    // make a header field wider than its place.
    const Case cases[] = {
        {0, "0000"},      {0x16, "0016"},     {0xA, "000A"},        {0x9DD6, "9DD6"},
        {0xFFFF, "FFFF"}, {0x10000, "10000"}, {0xABCDEF, "ABCDEF"},
    };
    for (const Case& c : cases) EXPECT_EQ(HexField(c.value), c.text) << c.value;
}

TEST(TimeStamp, TwoDigitGroupsWithLeadingZeros) {
    // Only the last two digits of the year survive, so 2009 becomes "09" and 1999 becomes "99".
    EXPECT_EQ(TimeStamp(At(2014, 5, 26, 12, 43, 28)), "140526124328");
    EXPECT_EQ(TimeStamp(At(2009, 1, 3, 13, 5, 9)), "090103130509");
    EXPECT_EQ(TimeStamp(At(2000, 12, 31, 23, 59, 59)), "001231235959");
    EXPECT_EQ(TimeStamp(At(1999, 10, 1, 0, 0, 0)), "991001000000");
}

TEST(Telo, RequestHeaderOfTheWorkedExample) {
    const std::string header = Telo("", "0016", "7673", At(2014, 5, 26, 12, 43, 28));
    EXPECT_EQ(header, "<STX>B001        140526124328000000167673");
    EXPECT_EQ(header.size(), 41u);
    // An empty identifier is written as eight blanks. It starts at 9, after the five characters of
    // "<STX>" and the four of "B001".
    EXPECT_EQ(header.substr(9, 8), std::string(8, ' '));
}

TEST(Telo, IdentifierUsedUnchanged) {
    const FrameTime when = At(2009, 1, 3, 13, 5, 9);
    const std::string full = Telo("TERM0001", "0000", "A5A5", when);
    EXPECT_EQ(full, "<STX>B001TERM0001090103130509"
                    "0000"
                    "0000"
                    "A5A5");

    // A non-empty identifier is neither padded nor cut, so "AB" makes the header six characters
    // shorter and moves every later field forward. Callers have to pass eight characters to keep
    // the fixed layout.
    const std::string shortId = Telo("AB", "0000", "A5A5", when);
    EXPECT_EQ(shortId.size(), full.size() - 6);
    EXPECT_EQ(shortId, "<STX>B001AB090103130509"
                       "0000"
                       "0000"
                       "A5A5");

    const std::string longId = Telo("0123456789", "0000", "A5A5", when);
    EXPECT_EQ(longId.substr(9, 10), "0123456789");
    EXPECT_EQ(longId.size(), full.size() + 2);
}

TEST(Crc16AndHexField, FormTheRequestFields) {
    const std::string data = "\x1C"
                             "B1500"
                             "\x1C"
                             "T00"
                             "\x1C"
                             "S0123456789";
    // The length field counts data bytes in hexadecimal: 22 bytes give 0x16, written "0016".
    EXPECT_EQ(HexField(static_cast<std::uint32_t>(data.size())), "0016");
    EXPECT_EQ(HexField(Crc16(data)), "7673");
    EXPECT_EQ(HexField(Crc16("abc")), "9DD6");
    EXPECT_EQ(HexField(Crc16("")), "0000");
}

TEST(FrameView, ReadsEachFieldWhereTheHeaderPutsIt) {
    const std::string data = "\x1C"
                             "R000";
    // The length, CRC and fixed fields hold different texts, so a view reading one at another's
    // offset would fail.
    const std::string frame = BuildFrame("TERM0001", "0005", "1A2B", data, At(2014, 5, 26, 12, 43, 28)).bytes;
    const FrameView view(frame);
    ASSERT_TRUE(view.HoldsHeader());
    EXPECT_EQ(view.Tag(), "B001");
    EXPECT_EQ(view.TerminalId(), "TERM0001");
    EXPECT_EQ(view.TimeStamp(), "140526124328");
    EXPECT_EQ(view.FixedField(), "0000");
    EXPECT_EQ(view.LengthField(), "0005");
    EXPECT_EQ(view.CrcField(), "1A2B");
    EXPECT_EQ(view.Data(), data);
}

TEST(FrameView, ShortFrameGivesOnlyTheBytesItHas) {
    const std::string whole = BuildFrame("TERM0001", "0000", "A5A5", "", At(2014, 5, 26, 12, 43, 28)).bytes;
    const struct {
        std::size_t size;
        const char* terminalId;
        const char* crcField;
    } cases[] = {
        {0, "", ""}, {5, "", ""}, {9, "TERM", ""}, {35, "TERM0001", "A5"}, {37, "TERM0001", "A5A5"},
    };
    for (const auto& c : cases) {
        const FrameView view(std::string_view(whole).substr(0, c.size));
        EXPECT_FALSE(view.HoldsHeader()) << c.size;
        EXPECT_EQ(view.TerminalId(), c.terminalId) << c.size;
        EXPECT_EQ(view.CrcField(), c.crcField) << c.size;
        EXPECT_EQ(view.Data(), "") << c.size;
    }
    EXPECT_TRUE(FrameView(whole).HoldsHeader());
    // The frame goes on after the CRC field even without data, and that ending is not returned as
    // data.
    EXPECT_EQ(FrameView(whole).Data(), "");
}
