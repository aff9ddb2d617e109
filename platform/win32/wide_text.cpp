/*
 * Converts character by character through the shared table; going to bytes, a surrogate pair is
 * joined first, so it yields one byte, not two.
 */
#include "platform/win32/wide_text.h"

#include "platform/cp1250.h"

std::wstring WideFromCp1250(std::string_view cp1250) {
    std::wstring wide;
    wide.reserve(cp1250.size());
    // Without the unsigned cast, bytes above 127 would go negative where char is signed.
    for (const char c : cp1250) wide.push_back(static_cast<wchar_t>(Cp1250ToUnicode(static_cast<unsigned char>(c))));
    return wide;
}

std::string Cp1250FromWide(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t ch = static_cast<char16_t>(wide[i]);
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            ch = 0x10000 + ((ch - 0xD800) << 10) + (static_cast<char16_t>(wide[i + 1]) - 0xDC00);
            ++i;
        } else if (ch >= 0xD800 && ch <= 0xDFFF) {
            ch = U'?';
        }
        out.push_back(static_cast<char>(UnicodeToCp1250(ch)));
    }
    return out;
}
