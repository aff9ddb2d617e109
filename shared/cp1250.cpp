#include "shared/cp1250.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// Bytes 0x80..0xFF; 0x00..0x7F are ASCII. The undefined bytes 0x81, 0x83,
// 0x88, 0x90 and 0x98 keep their own value as C1 controls so that every byte
// survives a trip through Unicode.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, // F8
};

struct ReverseEntry {
    char16_t unicode;
    unsigned char byte;
};

// The high half sorted by code point, for a binary search on the way back.
constexpr std::array<ReverseEntry, 128> kReverse = [] {
    std::array<ReverseEntry, 128> r{};
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = {kHighHalf[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(r.begin(), r.end(), [](const ReverseEntry& a, const ReverseEntry& b) { return a.unicode < b.unicode; });
    return r;
}();

void AppendUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        // The table holds only characters of the Basic Multilingual Plane.
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes one character at `pos`. A malformed sequence is consumed up to the
// first byte that cannot continue it and reported as nothing, so it becomes a
// single '?' (the usual "maximal subpart" rule of UTF-8 decoders).
bool DecodeOne(std::string_view s, std::size_t& pos, char32_t& ch) {
    const auto lead = static_cast<unsigned char>(s[pos++]);
    if (lead < 0x80) {
        ch = lead;
        return true;
    }
    int length = 0;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        ch = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        ch = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0; // no overlong forms
        if (lead == 0xED) hi = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        ch = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F; // nothing above U+10FFFF
    } else {
        return false;
    }
    for (int i = 1; i < length; ++i) {
        if (pos >= s.size()) return false;
        const auto b = static_cast<unsigned char>(s[pos]);
        if (i == 1 ? (b < lo || b > hi) : !IsContinuation(b)) return false;
        ch = (ch << 6) | (b & 0x3F);
        ++pos;
    }
    return true;
}

} // namespace

char16_t Cp1250ToUnicode(unsigned char byte) {
    return byte < 0x80 ? static_cast<char16_t>(byte) : kHighHalf[byte - 0x80];
}

unsigned char UnicodeToCp1250(char32_t ch) {
    if (ch < 0x80) return static_cast<unsigned char>(ch);
    if (ch > 0xFFFF) return '?';
    const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), static_cast<char16_t>(ch),
                                     [](const ReverseEntry& e, char16_t u) { return e.unicode < u; });
    return (it != kReverse.end() && it->unicode == ch) ? it->byte : static_cast<unsigned char>('?');
}

std::string Cp1250ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) AppendUtf8(out, Cp1250ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1250(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t ch = 0;
        out += static_cast<char>(DecodeOne(utf8, pos, ch) ? UnicodeToCp1250(ch) : '?');
    }
    return out;
}

std::optional<std::string> Utf8ToCp1250Exact(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t ch = 0;
        if (!DecodeOne(utf8, pos, ch)) return std::nullopt;
        const unsigned char byte = UnicodeToCp1250(ch);
        if (byte == '?' && ch != U'?') return std::nullopt;
        out += static_cast<char>(byte);
    }
    return out;
}
