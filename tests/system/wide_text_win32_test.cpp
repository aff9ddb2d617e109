// The one place texts cross into UTF-16 for the Windows API: UTF-8 and
// Windows-1250 go in and come back unchanged, and what cannot cross says so
// (an empty text for bytes that are no UTF-8 or a lone surrogate; '?' or
// none for a character without a Windows-1250 byte).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "system/wide_text.h"

TEST(WideText, Utf8CrossesBothWaysAndWhatIsNoTextIsEmpty) {
    const std::string path = "C:\\Pokladna \xC5\xBD\xC4\x8F\xC3\xA1r\\\xF0\x9F\x92\xB3"; // Žďár, a card beyond the BMP
    const std::wstring wide = WideFromUtf8(path);
    EXPECT_EQ(wide, std::wstring(L"C:\\Pokladna \u017D\u010F\u00E1r\\") + wchar_t(0xD83D) + wchar_t(0xDCB3));
    EXPECT_EQ(Utf8FromWide(wide), path);
    EXPECT_EQ(WideFromUtf8("ab\xC4"), L"") << "a sequence cut short";
    EXPECT_EQ(WideFromUtf8("\xED\xA0\x80"), L"") << "an encoded surrogate";
    EXPECT_EQ(Utf8FromWide(std::wstring(L"a") + wchar_t(0xD800) + L"b"), "") << "a lone surrogate";
}

TEST(WideText, Windows1250CrossesBothWaysAndWhatHasNoByteIsMarked) {
    const std::string czech = "\x8E\xEF\xE1r \xC8"
                              "en\xEC"
                              "k \x80"; // Žďár Čeněk €
    const std::wstring wide = WideFromCp1250(czech);
    EXPECT_EQ(wide, L"\u017D\u010F\u00E1r \u010Cen\u011Bk \u20AC");
    EXPECT_EQ(Cp1250FromWide(wide), czech);
    EXPECT_EQ(Cp1250FromWideExact(wide), std::optional<std::string>(czech));

    const std::wstring foreign = std::wstring(L"a\u65E5b") + wchar_t(0xDC00); // a CJK letter, a lone surrogate
    EXPECT_EQ(Cp1250FromWide(foreign), "a?b?");
    EXPECT_EQ(Cp1250FromWideExact(foreign), std::nullopt);
    EXPECT_EQ(Cp1250FromWideExact(L"a\u65E5"), std::nullopt);
}
