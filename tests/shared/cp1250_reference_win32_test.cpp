// The Windows-1250 table against the system's own code page 1250.
#include "shared/cp1250.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

const int kUndefinedBytes[] = {0x81, 0x83, 0x88, 0x90, 0x98};

bool IsUndefined(int b) {
    for (int u : kUndefinedBytes)
        if (u == b) return true;
    return false;
}

TEST(Cp1250, EveryByteDecodesLikeCodePage1250) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const char byte = static_cast<char>(b);
        wchar_t wide[4] = {};
        const int n = MultiByteToWideChar(1250, MB_ERR_INVALID_CHARS, &byte, 1, wide, 4);
        if (IsUndefined(b)) {
            // Ours keeps them as the C1 control of the same value; the system
            // either refuses them or does the same.
            EXPECT_EQ(Cp1250ToUnicode(static_cast<unsigned char>(b)), static_cast<char16_t>(b));
            if (n == 1) {
                EXPECT_EQ(static_cast<char16_t>(wide[0]), static_cast<char16_t>(b));
            }
        } else {
            ASSERT_EQ(n, 1);
            EXPECT_EQ(Cp1250ToUnicode(static_cast<unsigned char>(b)), static_cast<char16_t>(wide[0]));
        }
    }
}

TEST(Cp1250, EveryBmpCharacterEncodesLikeCodePage1250) {
    for (char32_t ch = 0; ch < 0x10000; ++ch) {
        if (ch >= 0xD800 && ch <= 0xDFFF) continue;
        if (IsUndefined(static_cast<int>(ch))) continue; // the system may keep or refuse them
        const wchar_t wide = static_cast<wchar_t>(ch);
        char out[4] = {};
        BOOL usedDefault = FALSE;
        // No best fit: "ä" must not quietly become "a" where 1250 has no byte.
        const int n = WideCharToMultiByte(1250, WC_NO_BEST_FIT_CHARS, &wide, 1, out, 4, "?", &usedDefault);
        ASSERT_EQ(n, 1) << "U+" << std::hex << static_cast<unsigned>(ch);
        const unsigned char expected = usedDefault ? '?' : static_cast<unsigned char>(out[0]);
        ASSERT_EQ(UnicodeToCp1250(ch), expected) << "U+" << std::hex << static_cast<unsigned>(ch);
    }
}

} // namespace
