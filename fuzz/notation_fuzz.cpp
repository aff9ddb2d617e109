// Konvert and Dekonvert on arbitrary input.
//
// Bytes -> notation -> bytes gives the bytes back exactly when they hold no
// byte whose token Dekonvert does not read, and no plain text that already
// spells a token. A token can never straddle plain text and a written token:
// tokens hold a bracket only as their first and last character, and every
// written token starts with "<". So "no plain text spells a token" is the
// same as "Dekonvert leaves the raw bytes alone", which gives an exact test.
//
// The other way round, the input is read as a recipe for a notation text of
// canonical tokens and plain characters that open no token; its bytes must
// come back as the same text, and writing the tokens in another letter case,
// in square brackets or as "<SP>" must not change the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/notation.h"

namespace {

void Require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property does not hold: %s\n", property);
        std::abort();
    }
}

// Konvert writes a token for these bytes, and Dekonvert does not read it back.
bool WrittenNotRead(unsigned char b) {
    return b == 0x00 || (b >= 0x04 && b <= 0x09) || b == 0x16 || b == 0x1B || b == 0xFF;
}

bool WrittenAsToken(unsigned char b) {
    return WrittenNotRead(b) || b == 0x02 || b == 0x03 || b == 0x0A || b == 0x0D || b == 0x1C || b == 0x1D || b == 0x20;
}

std::size_t TokenLength(unsigned char b) {
    switch (b) {
    case 0x08:
    case 0x0A:
    case 0x0D:
    case 0x1C:
    case 0x1D: return 4; // <BS> <LF> <CR> <FS> <GS>
    case 0xFF: return 6; // <0xFF>
    default: return WrittenAsToken(b) ? 5 : 1;
    }
}

void BytesToNotationAndBack(std::string_view bytes) {
    const std::string notation = Konvert(bytes);
    std::size_t expectedSize = 0;
    bool allRead = true;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        expectedSize += TokenLength(b);
        if (WrittenNotRead(b)) allRead = false;
    }
    Require(notation.size() == expectedSize, "Konvert writes each byte as itself or as its token");
    for (const char c : notation) {
        Require(!WrittenAsToken(static_cast<unsigned char>(c)), "the notation holds no byte that has a token");
    }

    const std::string plainRead = Dekonvert(bytes);
    Require(plainRead.size() <= bytes.size(), "Dekonvert never lengthens a text");
    if (bytes.find_first_of("<[") == std::string_view::npos) {
        Require(plainRead == bytes, "a text without brackets reads as itself");
    }
    const bool roundTripExpected = allRead && plainRead == bytes;
    Require((Dekonvert(notation) == bytes) == roundTripExpected,
            "bytes come back from their notation exactly when nothing is lost or spelled");

    // The log's notation: every byte comes back, no control byte is in it,
    // and without token text or a byte only it writes as a token it is Konvert's.
    const std::string logged = KonvertOneToOne(bytes);
    Require(ReadOneToOne(logged, false) == std::optional<std::string>(std::string(bytes)),
            "the log's notation reads back as its bytes");
    bool onlyKonvertsTokens = true;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 || b == 0x7F || b == 0x81 || b == 0x83 || b == 0x85 || b == 0x88 || b == 0x90 || b == 0x98) &&
            !WrittenAsToken(b))
            onlyKonvertsTokens = false;
    }
    for (const char c : logged) {
        const auto b = static_cast<unsigned char>(c);
        Require(b >= 0x20 && b != 0x7F && b != 0x85, "the log's notation holds no control byte");
    }
    if (bytes.find('<') == std::string_view::npos && onlyKonvertsTokens)
        Require(logged == notation, "without a '<' or another control byte it is Konvert's notation");
}

struct Token {
    char byte;
    std::string_view name; // between the brackets, upper case
};
constexpr Token kReadBack[] = {
    {'\x02', "STX"}, {'\x03', "ETX"}, {'\x1C', "FS"}, {'\x1D', "GS"}, {'\x0D', "CR"}, {' ', "SPC"}, {'\x0A', "LF"},
};
// Plain characters that cannot open a token: no "<" or "[", and no byte with
// a token of its own. Letters of the token names and closing brackets are in
// to make near misses likely.
constexpr std::string_view kPlain = "ABCEFGLNPRSTUXY>]0129abcfgnpstx.$\x01\x7F\xE8\xFD";

void NotationToBytesAndBack(std::string_view recipe) {
    std::string canonical, variant, bytes;
    for (std::size_t i = 0; i < recipe.size(); ++i) {
        const auto r = static_cast<unsigned char>(recipe[i]);
        if (r % 8 == 7) {
            const char c = kPlain[(r / 8) % kPlain.size()];
            canonical += c;
            variant += c;
            bytes += c;
            continue;
        }
        const Token& t = kReadBack[r % 8];
        canonical += '<';
        canonical += t.name;
        canonical += '>';
        bytes += t.byte;
        // The variant's form: bit 3 picks square brackets, bit 4 "<SP>" for
        // the space, the next input byte the letter case.
        const bool square = (r & 0x08) != 0;
        std::string_view name = t.name;
        if (t.byte == ' ' && (r & 0x10) != 0) name = "SP";
        const unsigned caseBits = i + 1 < recipe.size() ? static_cast<unsigned char>(recipe[i + 1]) : 0;
        variant += square ? '[' : '<';
        for (std::size_t k = 0; k < name.size(); ++k) {
            const bool lower = ((caseBits >> k) & 1u) != 0;
            variant += lower ? static_cast<char>(name[k] - 'A' + 'a') : name[k];
        }
        variant += square ? ']' : '>';
    }
    Require(Dekonvert(canonical) == bytes, "canonical tokens read as their bytes");
    Require(Dekonvert(variant) == bytes, "letter case and bracket form do not change a token");
    Require(Konvert(bytes) == canonical, "bytes of canonical notation are written as that notation");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    BytesToNotationAndBack(input);
    NotationToBytesAndBack(input);
    return 0;
}
