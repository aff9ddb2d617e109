/*
 * Converts text between UTF-16 and either UTF-8 or Windows-1250. The UTF-8 pair asks the Windows
 * API twice, once for the length and once for the text, and gives an empty result on failure. The
 * Windows-1250 functions use the shared table instead; both outward ones walk the text through
 * EachCharacter and differ only in whether an unmappable character becomes '?' or ends the
 * conversion.
 */
#include "system/wide_text.h"

#include <climits>
#include <windows.h>

#include "shared/cp1250.h"

std::wstring WideFromUtf8(std::string_view utf8) {
    // The API takes its lengths as int, so a longer text is refused before the cast could cut it
    // down.
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX)) return std::wstring();
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) return std::wstring();
    // The size was passed explicitly, so the measured length counts no terminator and the string
    // fits exactly.
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) return std::string();
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring WideFromCp1250(std::string_view cp1250) {
    std::wstring wide;
    wide.reserve(cp1250.size());
    // Through unsigned char first: where char is signed, byte 0xE1 would otherwise reach the table
    // as a negative number.
    for (const char c : cp1250) wide.push_back(static_cast<wchar_t>(Cp1250ToUnicode(static_cast<unsigned char>(c))));
    return wide;
}

namespace {

// Walks the characters of a UTF-16 text, a surrogate pair as one; `take`
// gets each character (a lone surrogate as itself) and returns false to stop.
template <class Take> bool EachCharacter(std::wstring_view wide, Take take) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t ch = static_cast<char16_t>(wide[i]);
        if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
            // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i
            // keeps the low half from being visited again.
            ch = 0x10000 + ((ch - 0xD800) << 10) + (static_cast<char16_t>(wide[i + 1]) - 0xDC00);
            ++i;
        }
        if (!take(ch)) return false;
    }
    return true;
}

bool IsSurrogate(char32_t ch) { return ch >= 0xD800 && ch < 0xE000; }

} // namespace

std::string Cp1250FromWide(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    EachCharacter(wide, [&](char32_t ch) {
        out.push_back(static_cast<char>(IsSurrogate(ch) ? '?' : UnicodeToCp1250(ch)));
        return true;
    });
    return out;
}

std::optional<std::string> Cp1250FromWideExact(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    const bool whole = EachCharacter(wide, [&](char32_t ch) {
        if (IsSurrogate(ch)) return false;
        const unsigned char byte = UnicodeToCp1250(ch);
        // The table answers '?' for a character it lacks, so only a '?' that was typed as one may
        // pass.
        if (byte == '?' && ch != U'?') return false;
        out.push_back(static_cast<char>(byte));
        return true;
    });
    if (!whole) return std::nullopt;
    return out;
}
