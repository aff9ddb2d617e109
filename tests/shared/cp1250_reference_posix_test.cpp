// The Windows-1250 table against glibc's converter.
#include "shared/cp1250.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>
#include <optional>
#include <set>
#include <string>

namespace {

// glibc's converter as the reference; nothing when it refuses the input.
class Iconv {
public:
    // iconv_open takes the target encoding first, and reports failure as -1 cast to iconv_t, which
    // ok() tests for.
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    std::optional<std::string> Convert(const std::string& in) const {
        // A call without buffers puts the descriptor back in its initial state, so an input
        // refused earlier cannot affect this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string input = in;
        // Room enough for the single characters the tests pass; output that did not fit would make
        // iconv fail and come back as nothing.
        char out[64];
        char* inPtr = input.data();
        std::size_t inLeft = input.size();
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
        // iconv has moved outPtr past the last byte it wrote, so the two pointers bound the
        // output.
        return std::string(out, outPtr);
    }

private:
    iconv_t cd_;
};

// The lead byte carries the length and each continuation byte six bits: U+20AC gives 0xE2, 0x82,
// 0xAC. Surrogates are not filtered out here, so the caller has to skip them.
std::string Utf8Of(char32_t ch) {
    std::string s;
    if (ch < 0x80) {
        s += static_cast<char>(ch);
    } else if (ch < 0x800) {
        s += static_cast<char>(0xC0 | (ch >> 6));
        s += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        s += static_cast<char>(0xE0 | (ch >> 12));
        s += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (ch >> 18));
        s += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (ch & 0x3F));
    }
    return s;
}

const std::set<int> kUndefinedBytes = {0x81, 0x83, 0x88, 0x90, 0x98};

TEST(Cp1250, EveryByteMatchesIconvAndUndefinedBytesBecomeC1) {
    const Iconv toUtf8("UTF-8", "CP1250");
    ASSERT_TRUE(toUtf8.ok()) << "glibc lacks the CP1250 converter";
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const std::optional<std::string> reference = toUtf8.Convert(byte);
        if (kUndefinedBytes.count(b)) {
            EXPECT_FALSE(reference.has_value());
            // For byte 0x81 this asks for U+0081, which the next check expects as C2 81 in UTF-8.
            EXPECT_EQ(Cp1250ToUnicode(static_cast<unsigned char>(b)), static_cast<char16_t>(b));
            EXPECT_EQ(Cp1250ToUtf8(byte), Utf8Of(static_cast<char32_t>(b)));
        } else {
            ASSERT_TRUE(reference.has_value());
            EXPECT_EQ(Cp1250ToUtf8(byte), *reference);
            EXPECT_EQ(Utf8Of(Cp1250ToUnicode(static_cast<unsigned char>(b))), *reference);
        }
    }
}

TEST(Cp1250, EveryBmpCharacterEncodesLikeIconv) {
    const Iconv toCp1250("CP1250", "UTF-8");
    ASSERT_TRUE(toCp1250.ok());
    for (char32_t ch = 0; ch < 0x10000; ++ch) {
        // Surrogates are not characters and have no valid UTF-8 form to hand to iconv.
        if (ch >= 0xD800 && ch <= 0xDFFF) continue;
        if (kUndefinedBytes.count(static_cast<int>(ch))) continue; // ours keeps them, iconv refuses them
        const std::optional<std::string> reference = toCp1250.Convert(Utf8Of(ch));
        // A character iconv refuses has no byte in the code page, and ours must then answer '?'.
        const unsigned char expected = reference ? static_cast<unsigned char>((*reference)[0]) : '?';
        // ASSERT ends the test at the first mismatch, where EXPECT could report thousands of them
        // for one broken range.
        ASSERT_EQ(UnicodeToCp1250(ch), expected) << "U+" << std::hex << static_cast<unsigned>(ch);
    }
}

} // namespace
