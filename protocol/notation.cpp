#include "protocol/notation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Token written for each byte, or empty for a byte written as itself.
constexpr std::array<std::string_view, 256> MakeWriteTable() {
    std::array<std::string_view, 256> t{};
    t[0x00] = "<NUL>";
    t[0x02] = "<STX>";
    t[0x03] = "<ETX>";
    t[0x04] = "<EOT>";
    t[0x05] = "<ENQ>";
    t[0x06] = "<ACK>";
    t[0x07] = "<BEL>";
    t[0x08] = "<BS>";
    t[0x09] = "<TAB>";
    t[0x0A] = "<LF>";
    t[0x0D] = "<CR>";
    t[0x16] = "<SYN>";
    t[0x1B] = "<ESC>";
    t[0x1C] = "<FS>";
    t[0x1D] = "<GS>";
    t[0x20] = "<SPC>";
    t[0xFF] = "<0xFF>";
    return t;
}
constexpr auto kWriteTable = MakeWriteTable();

struct ReadToken {
    std::string_view angle;
    std::string_view square;
    char byte;
};

// Order matters: the first token that matches wins. "<SP>" comes before
// "<SPC>", which is harmless because "<SPC" never equals "<SP>".
constexpr ReadToken kReadTokens[] = {
    {"<STX>", "[STX]", '\x02'}, {"<ETX>", "[ETX]", '\x03'}, {"<FS>", "[FS]", '\x1C'}, {"<GS>", "[GS]", '\x1D'},
    {"<CR>", "[CR]", '\x0D'},   {"<SP>", "[SP]", ' '},      {"<SPC>", "[SPC]", ' '},  {"<LF>", "[LF]", '\x0A'},
};

// Only ASCII a-z are folded; bytes above 127 are Windows-1250 letters whose
// case must not depend on any locale.
constexpr char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool MatchesFolded(std::string_view text, std::size_t pos, std::string_view token) {
    if (text.size() - pos < token.size()) return false; // cut off by the end: no token
    for (std::size_t k = 0; k < token.size(); ++k) {
        if (FoldAscii(text[pos + k]) != token[k]) return false;
    }
    return true;
}

// Where the next '<' or '[' is from `pos` on, or the text's size: one pass,
// so a text of many of one bracket is not searched again for the other.
std::size_t NextBracket(std::string_view text, std::size_t pos) {
    while (pos < text.size() && text[pos] != '<' && text[pos] != '[') ++pos;
    return pos;
}

// The byte each of Konvert's tokens stands for, looked up by the token's text.
struct WrittenToken {
    std::string_view text;
    char byte;
};
constexpr auto MakeWrittenTokens() {
    std::array<WrittenToken, 17> tokens{};
    std::size_t n = 0;
    for (unsigned b = 0; b < 256; ++b) {
        if (!kWriteTable[b].empty()) tokens[n++] = {kWriteTable[b], static_cast<char>(b)};
    }
    return tokens;
}
constexpr auto kWrittenTokens = MakeWrittenTokens();

} // namespace

std::string_view KonvertToken(char byte) { return kWriteTable[static_cast<unsigned char>(byte)]; }

std::string Konvert(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const std::string_view token = kWriteTable[static_cast<unsigned char>(c)];
        if (token.empty()) {
            out.push_back(c);
        } else {
            out.append(token);
        }
    }
    return out;
}

std::string Dekonvert(std::string_view text) {
    std::string out;
    DekonvertInto(text, out);
    return out;
}

void DekonvertInto(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Every token opens with a bracket; the characters up to the next
        // one are copied at once.
        const std::size_t bracket = NextBracket(text, pos);
        out.append(text.data() + pos, bracket - pos);
        pos = bracket;
        if (pos == text.size()) break;
        bool matched = false;
        for (const ReadToken& token : kReadTokens) {
            if (MatchesFolded(text, pos, token.angle) || MatchesFolded(text, pos, token.square)) {
                out.push_back(token.byte);
                pos += token.angle.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            out.push_back(text[pos]);
            ++pos;
        }
    }
}

std::optional<std::string> ReadKonvertExactly(std::string_view notation) {
    std::string out;
    out.reserve(notation.size());
    std::size_t pos = 0;
    while (pos < notation.size()) {
        const char c = notation[pos];
        if (!kWriteTable[static_cast<unsigned char>(c)].empty()) return std::nullopt;
        if (c == '<') {
            const std::string_view rest = notation.substr(pos);
            const WrittenToken* found = nullptr;
            for (const WrittenToken& token : kWrittenTokens) {
                if (rest.starts_with(token.text)) {
                    found = &token;
                    break; // every token ends at its only '>', so no token is a prefix of another
                }
            }
            if (found != nullptr) {
                out.push_back(found->byte);
                pos += found->text.size();
                continue;
            }
        }
        out.push_back(c);
        ++pos;
    }
    return out;
}

namespace {
constexpr std::string_view kLessThan = "<LT>";

// Bytes the log's notation writes as "<0xNN>" beyond Konvert's tokens: every
// other control byte (C0 and DEL), the bytes Windows-1250 gives no character
// (0x81, 0x83, 0x88, 0x90, 0x98) and 0x85, a line end to a reader that takes
// the text as Latin-1. None of them then splits a line or turns into a
// replacement character.
constexpr bool HasHexToken(unsigned b) {
    if (!kWriteTable[b].empty()) return false;
    return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x83 || b == 0x85 || b == 0x88 || b == 0x90 || b == 0x98;
}
constexpr char kHexDigits[] = "0123456789ABCDEF";
// "<0xNN>" for every byte, so each one's token is a view into this table.
constexpr auto MakeHexTokens() {
    std::array<std::array<char, 6>, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = {'<', '0', 'x', kHexDigits[b >> 4], kHexDigits[b & 15], '>'};
    return t;
}
constexpr auto kHexTokens = MakeHexTokens();

// The token the log's notation writes for a byte; empty for a byte written as itself.
std::string_view LogToken(unsigned char b) {
    if (HasHexToken(b)) return std::string_view(kHexTokens[b].data(), kHexTokens[b].size());
    return kWriteTable[b];
}

// The byte of a "<0xNN>" token the log's notation writes at the start of
// `text` (upper-case digits, as written), or none.
std::optional<char> HexTokenAt(std::string_view text) {
    if (text.size() < 6 || !text.starts_with("<0x") || text[5] != '>') return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    const int high = digit(text[3]);
    const int low = digit(text[4]);
    if (high < 0 || low < 0) return std::nullopt;
    const auto b = static_cast<unsigned>(high * 16 + low);
    if (!HasHexToken(b)) return std::nullopt;
    return static_cast<char>(b);
}

// The written tokens by the character after their '<': at most four share one.
struct TokensAfterBracket {
    std::array<std::array<unsigned char, 4>, 256> index{};
    std::array<unsigned char, 256> count{};
};
constexpr TokensAfterBracket MakeTokensAfterBracket() {
    TokensAfterBracket t;
    for (std::size_t k = 0; k < kWrittenTokens.size(); ++k) {
        const auto second = static_cast<unsigned char>(kWrittenTokens[k].text[1]);
        t.index[second][t.count[second]++] = static_cast<unsigned char>(k);
    }
    return t;
}
constexpr auto kTokensAfterBracket = MakeTokensAfterBracket();

// The written token that the `size` bytes at `text` start with, or nullptr.
// Every token ends at its only '>', so none is a prefix of another and at
// most one matches. The few tokens are compared in line, byte by byte.
const WrittenToken* TokenAt(const char* text, std::size_t size) {
    if (size < 2 || text[0] != '<') return nullptr;
    const auto second = static_cast<unsigned char>(text[1]);
    for (unsigned char k = 0; k < kTokensAfterBracket.count[second]; ++k) {
        const WrittenToken& token = kWrittenTokens[kTokensAfterBracket.index[second][k]];
        const std::size_t length = token.text.size();
        if (length > size) continue;
        std::size_t same = 2;
        while (same < length && text[same] == token.text[same]) ++same;
        if (same == length) return &token;
    }
    return nullptr;
}
const WrittenToken* TokenAt(std::string_view text) { return TokenAt(text.data(), text.size()); }

// The bytes a reader of the one-to-one notation has to look at: '<', and
// every byte that has one of Konvert's tokens (which the notation never
// holds as itself), but for the blank where the text keeps blanks literal.
// A byte of a "<0xNN>" token alone stands for itself: logs written before
// those tokens hold it raw.
constexpr auto MakeReadStops(bool rawBlanks) {
    std::array<bool, 256> stops{};
    for (unsigned b = 0; b < 256; ++b) stops[b] = b == '<' || (!kWriteTable[b].empty() && !(rawBlanks && b == ' '));
    return stops;
}
constexpr auto kReadStops = MakeReadStops(false);
constexpr auto kReadStopsRawBlanks = MakeReadStops(true);

// Eight bytes at a time: the high bit set in each byte that is below
// `limit` (at most 128), is '<' or is 0xFF, at least in the first such byte
// (a byte after it may be marked by the borrow too). Every stop byte is below
// 0x21, '<' or 0xFF, so a word with no mark holds no stop.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
constexpr std::uint64_t StopMarks(std::uint64_t word, std::uint64_t limit) {
    const std::uint64_t below = (word - kOnes * limit) & ~word;
    const std::uint64_t lessThan = word ^ (kOnes * static_cast<unsigned char>('<'));
    const std::uint64_t bracket = (lessThan - kOnes) & ~lessThan;
    const std::uint64_t ff = ~word;
    const std::uint64_t all = (ff - kOnes) & ~ff;
    return (below | bracket | all) & kHighs;
}

// Copies the bytes from `at` up to the first of `stops` (or `end`) to `to`,
// and moves both past them. `to` must have room for as many bytes as there
// are from `at` to `end`: the bytes are copied eight at a time as they are
// looked at, a stop's word included.
void CopyToReadStop(const char*& at, const char* end, char*& to, const std::array<bool, 256>& stops, bool rawBlanks) {
    // A raw blank is no stop there, and frame headers hold many of them.
    const std::uint64_t limit = rawBlanks ? 0x20 : 0x21;
    while (end - at >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        std::memcpy(to, &word, sizeof word);
        if (const std::uint64_t marks = StopMarks(word, limit); marks != 0) {
            // The first marked byte is exact; it or a later one may still be
            // no stop (a raw 0x01, say), so the word is looked at from there.
            int k = 0;
            if constexpr (std::endian::native == std::endian::little) k = std::countr_zero(marks) / 8;
            for (; k < 8; ++k) {
                if (stops[static_cast<unsigned char>(at[k])]) {
                    at += k;
                    to += k;
                    return;
                }
            }
        }
        at += 8;
        to += 8;
    }
    while (at < end && !stops[static_cast<unsigned char>(*at)]) *to++ = *at++;
}
} // namespace

std::string KonvertOneToOne(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const char c = bytes[k];
        const std::string_view token = LogToken(static_cast<unsigned char>(c));
        if (!token.empty()) {
            out.append(token);
        } else if (c == '<' && (TokenAt(bytes.substr(k)) != nullptr || HexTokenAt(bytes.substr(k)) ||
                                bytes.substr(k).starts_with(kLessThan))) {
            out.append(kLessThan);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> ReadOneToOne(std::string_view text, bool rawBlanks) {
    std::string out;
    if (!ReadOneToOneInto(text, rawBlanks, out)) return std::nullopt;
    return out;
}

bool ReadOneToOneInto(std::string_view text, bool rawBlanks, std::string& out) {
    // Every byte of the text stands for at most one byte read: the bytes are
    // written in place into room for all of them, then the rest is cut off.
    // The room is only ever grown, so a reused text is not filled anew.
    if (out.size() < text.size()) out.resize(text.size());
    char* const start = out.data();
    char* to = start;
    const std::array<bool, 256>& stops = rawBlanks ? kReadStopsRawBlanks : kReadStops;
    const char* at = text.data();
    const char* const end = at + text.size();
    bool read = true;
    for (;;) {
        // Bytes that stand for themselves are copied a run at a time.
        // No byte read is ahead of the text's byte it comes from, so the
        // room left in `out` is at least the text left.
        CopyToReadStop(at, end, to, stops, rawBlanks);
        if (at == end) break;
        if (*at != '<') {
            read = false;
            break;
        }
        const auto left = static_cast<std::size_t>(end - at);
        if (const WrittenToken* token = TokenAt(at, left)) {
            *to++ = token->byte;
            at += token->text.size();
        } else if (const auto hex = HexTokenAt(std::string_view(at, left))) {
            *to++ = *hex;
            at += kHexTokens[0].size();
        } else if (left >= kLessThan.size() && std::memcmp(at, kLessThan.data(), kLessThan.size()) == 0) {
            *to++ = '<';
            at += kLessThan.size();
        } else {
            *to++ = '<';
            ++at;
        }
    }
    out.resize(static_cast<std::size_t>(to - start));
    return read;
}

bool WrittenInLogNotation(std::string_view text, bool rawBlanks) {
    for (const char c : text) {
        if (c == ' ' && rawBlanks) continue;
        if (!LogToken(static_cast<unsigned char>(c)).empty()) return false;
    }
    return true;
}
