/*
 * Checks the Windows-1250 conversions against fixed expectations, with no system converter
 * involved: bytes out to Unicode and back, then UTF-8 input that is unmappable or malformed.
 */
#include "shared/cp1250.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Cp1250, AllBytesSurviveTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        EXPECT_EQ(UnicodeToCp1250(Cp1250ToUnicode(static_cast<unsigned char>(b))), b);
    }
    EXPECT_EQ(Utf8ToCp1250(Cp1250ToUtf8(all)), all);
}

TEST(Cp1250, Utf8ToCp1250Cases) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string expected;
    };
    const Case cases[] = {
        {"czech text", "Dispečerský program",
         "Dispe\xE8"
         "ersk\xFD program"},
        {"euro sign", "\xE2\x82\xAC", "\x80"},
        {"embedded NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"unmappable BMP", "\xE4\xB8\xAD", "?"},
        {"unmappable astral", "\xF0\x9F\x98\x80", "?"},
        {"C1 control without a byte", "\xC2\x80", "?"},
        {"truncated sequence", "a\xC3", "a?"},
        {"truncated 3-byte sequence counts once", "\xE2\x82x", "?x"},
        {"stray continuation", "\x80z", "?z"},
        {"invalid lead byte", "\xFF", "?"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"overlong 3-byte slash", "\xE0\x80\xAF", "???"},
        {"overlong 4-byte", "\xF0\x80\x80\xAF", "????"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToCp1250(c.utf8), c.expected) << c.name;
}

} // namespace
