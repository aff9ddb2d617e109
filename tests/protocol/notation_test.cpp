#include "protocol/notation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

const std::string kInitialSendText = "<STX>B001        140526124328000000167673<FS>B1500<FS>T00<FS>S0123456789<ETX>";
const std::string kInitialFrame = "\x02"
                                  "B001"
                                  "        "
                                  "140526124328"
                                  "0000"
                                  "0016"
                                  "7673"
                                  "\x1C"
                                  "B1500"
                                  "\x1C"
                                  "T00"
                                  "\x1C"
                                  "S0123456789"
                                  "\x03";

} // namespace

TEST(Konvert, WritesEachTokenAndEveryOtherByteAsItself) {
    struct Case {
        unsigned byte;
        const char* token;
    };
    const Case tokens[] = {
        {0x00, "<NUL>"}, {0x02, "<STX>"}, {0x03, "<ETX>"}, {0x04, "<EOT>"}, {0x05, "<ENQ>"},  {0x06, "<ACK>"},
        {0x07, "<BEL>"}, {0x08, "<BS>"},  {0x09, "<TAB>"}, {0x0A, "<LF>"},  {0x0D, "<CR>"},   {0x16, "<SYN>"},
        {0x1B, "<ESC>"}, {0x1C, "<FS>"},  {0x1D, "<GS>"},  {0x20, "<SPC>"}, {0xFF, "<0xFF>"},
    };
    std::string tokenBytes(256, '\0');
    for (const Case& c : tokens) {
        EXPECT_EQ(Konvert(std::string(1, static_cast<char>(c.byte))), c.token) << "byte " << c.byte;
        tokenBytes[c.byte] = 1;
    }
    for (unsigned b = 0; b < 256; ++b) {
        if (tokenBytes[b]) continue;
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Konvert(one), one) << "byte " << b;
    }
    EXPECT_EQ(Konvert("\x02\x1C \xFF\x01"s), "<STX><FS><SPC><0xFF>\x01");
    EXPECT_EQ(Konvert("<ETX>[FS]"), "<ETX>[FS]");
    EXPECT_EQ(Konvert(""), "");
}

TEST(Dekonvert, ReadsTokensAndCopiesEverythingElse) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        // Every read token in both bracket forms.
        {"<STX>", "\x02"},
        {"[STX]", "\x02"},
        {"<ETX>", "\x03"},
        {"[ETX]", "\x03"},
        {"<FS>", "\x1C"},
        {"[FS]", "\x1C"},
        {"<GS>", "\x1D"},
        {"[GS]", "\x1D"},
        {"<CR>", "\r"},
        {"[CR]", "\r"},
        {"<LF>", "\n"},
        {"[LF]", "\n"},
        {"<SP>", " "},
        {"[SP]", " "},
        {"<SPC>", " "},
        {"[SPC]", " "},
        // Letter case.
        {"<stx>", "\x02"},
        {"[Stx]", "\x02"},
        {"<eTx>", "\x03"},
        {"<spc>", " "},
        {"[fs]", "\x1C"},
        // Only a-z fold: a Windows-1250 letter next to a token stays itself.
        {"\xE8<fs>\xC8", "\xE8\x1C\xC8"},
        {"{STX}", "{STX}"},
        {"<FS}", "<FS}"},
        // Unpaired brackets and words that are no token.
        {"<STX]", "<STX]"},
        {"[FS>", "[FS>"},
        {"<XYZ>", "<XYZ>"},
        {"<S TX>", "<S TX>"},
        {"<<FS>>", "<\x1C>"},
        {"[[SP]]", "[ ]"},
        // Tokens written but not read back stay literal.
        {"<NUL>", "<NUL>"},
        {"<0xFF>", "<0xFF>"},
        {"<TAB><ESC><BS>", "<TAB><ESC><BS>"},
        // Cut off by the end of the text.
        {"A<ETX", "A<ETX"},
        {"<ETX", "<ETX"},
        {"<SPC", "<SPC"},
        {"<F", "<F"},
        {"[", "["},
        // Tokens next to each other and next to text.
        {"<FS><FS>", "\x1C\x1C"},
        {"x<CR><LF>y", "x\r\ny"},
        {"<SP><SPC>", "  "},
        // Literal spaces pass through.
        {"a  b", "a  b"},
        {"Q", "Q"},
        {"", ""},
    };
    // The same into one reused text, whatever it held before.
    std::string reused = "left from a longer text before";
    for (const Case& c : cases) {
        EXPECT_EQ(Dekonvert(c.text), c.bytes) << "text " << c.text;
        DekonvertInto(c.text, reused);
        EXPECT_EQ(reused, c.bytes) << "text " << c.text;
    }
}

TEST(Notation, InitialSendTextToBytesAndBack) {
    const std::string bytes = Dekonvert(kInitialSendText);
    EXPECT_EQ(bytes, kInitialFrame);
    EXPECT_EQ(bytes.size(), 60u);

    const std::string written = Konvert(bytes);
    EXPECT_EQ(written, "<STX>B001<SPC><SPC><SPC><SPC><SPC><SPC><SPC><SPC>140526124328000000167673"
                       "<FS>B1500<FS>T00<FS>S0123456789<ETX>");
    EXPECT_EQ(Dekonvert(written), kInitialFrame);
}

TEST(Notation, TokenSpelledInDataIsNotReadBackAsText) {
    // Konvert leaves typed token text alone; Dekonvert turns it into the byte.
    EXPECT_EQ(Konvert("<ETX>"), "<ETX>");
    EXPECT_EQ(Dekonvert(Konvert("<ETX>")), "\x03");
}

namespace {

bool NotReadBack(unsigned char b) {
    return b == 0x00 || (b >= 0x04 && b <= 0x09) || b == 0x16 || b == 0x1B || b == 0xFF;
}

bool SpellsAToken(const std::string& bytes) {
    static const char* const kForms[] = {"<STX>", "[STX]", "<ETX>", "[ETX]", "<FS>",  "[FS]",  "<GS>", "[GS]",
                                         "<CR>",  "[CR]",  "<SP>",  "[SP]",  "<SPC>", "[SPC]", "<LF>", "[LF]"};
    std::string folded = bytes;
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const char* form : kForms) {
        if (folded.find(form) != std::string::npos) return true;
    }
    return false;
}

} // namespace

TEST(Notation, RoundTripOfRandomBytes) {
    // Biased towards brackets, token letters and token bytes, so that near
    // misses of tokens are common.
    const std::string interesting = "<>[]STXEFGCRPLspcx \x02\x03\x1C\x1D\r\n"s;
    std::mt19937 rng(1250);
    int checked = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::size_t length = rng() % 40;
        std::string bytes;
        while (bytes.size() < length) {
            const unsigned char b = (rng() % 2) ? static_cast<unsigned char>(interesting[rng() % interesting.size()])
                                                : static_cast<unsigned char>(rng() % 256);
            if (!NotReadBack(b)) bytes.push_back(static_cast<char>(b));
        }
        if (SpellsAToken(bytes)) continue;
        ASSERT_EQ(Dekonvert(Konvert(bytes)), bytes) << "notation " << Konvert(bytes);
        ++checked;
    }
    EXPECT_GT(checked, 2000);
}

TEST(Notation, LinearOnLongInput) {
    // A megabyte of near-miss brackets must go through in one pass each way.
    std::string text;
    for (int k = 0; k < 200000; ++k) text += "<SP[";
    const std::string bytes = Dekonvert(text);
    EXPECT_EQ(bytes, text);
    EXPECT_EQ(Konvert(std::string(1 << 20, '\x1C')).size(), 4u << 20);
}

namespace {

// True when the bytes themselves spell one of the tokens Konvert writes, so
// reading their notation back cannot tell the text from the token's byte.
bool SpellsAWrittenToken(const std::string& bytes) {
    static const char* const kTokens[] = {"<NUL>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>",
                                          "<BEL>", "<BS>",  "<TAB>", "<LF>",  "<CR>",  "<SYN>",
                                          "<ESC>", "<FS>",  "<GS>",  "<SPC>", "<0xFF>"};
    for (const char* token : kTokens) {
        if (bytes.find(token) != std::string::npos) return true;
    }
    return false;
}

} // namespace

TEST(ReadKonvertExactly, GivesBackEveryByteKonvertWrote) {
    std::string all(256, '\0');
    for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
    EXPECT_EQ(ReadKonvertExactly(Konvert(all)), all);
    EXPECT_EQ(ReadKonvertExactly(""), "");

    const std::string interesting = "<>[]STXNULACKSPCFx0 \x02\x03\x1C\x1D\x00\xFF\r\n"s;
    std::mt19937 rng(1250);
    int checked = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::size_t length = rng() % 40;
        std::string bytes;
        while (bytes.size() < length) {
            bytes.push_back((rng() % 2) ? interesting[rng() % interesting.size()] : static_cast<char>(rng() % 256));
        }
        if (SpellsAWrittenToken(bytes)) continue;
        ASSERT_EQ(ReadKonvertExactly(Konvert(bytes)), bytes) << "notation " << Konvert(bytes);
        ++checked;
    }
    EXPECT_GT(checked, 2000);
}

TEST(ReadKonvertExactly, ReadsOnlyTheFormKonvertWrites) {
    struct Case {
        std::string notation;
        std::string bytes;
    };
    const Case cases[] = {
        {"<STX>B001<SPC><SPC><FS>R000<ETX>", "\x02"
                                             "B001  \x1CR000\x03"},
        {"<NUL><0xFF><TAB><SYN>", "\x00\xFF\x09\x16"s},
        // Lower case, square brackets and the read-only "<SP>" are Dekonvert's, not Konvert's.
        {"<stx>[FS]<SP><Spc>", "<stx>[FS]<SP><Spc>"},
        {"<ETX", "<ETX"},
        {"<<FS>>", "<\x1C>"},
        {"\x01\x7F\x80\xFE<>[]", "\x01\x7F\x80\xFE<>[]"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadKonvertExactly(c.notation), c.bytes) << c.notation;
}

TEST(ReadKonvertExactly, RefusesTextKonvertCannotHaveWritten) {
    // Each of these bytes is always written as a token, never as itself.
    for (const char raw : {'\x00', '\x02', '\x03', '\x0A', '\x0D', '\x1C', ' ', '\xFF'}) {
        EXPECT_EQ(ReadKonvertExactly("<STX>B001"s + raw + "<ETX>"), std::nullopt)
            << int(static_cast<unsigned char>(raw));
    }
}

// The log's notation reads back as the very bytes, whatever plain text in
// them spells a token; without such text it is Konvert's.
TEST(OneToOneNotation, ReadsBackAsTheBytesAndEqualsKonvertWithoutTokenText) {
    struct Case {
        std::string bytes, text;
    };
    const std::vector<Case> cases = {
        // clang-format off
        {"\x02" "B001\x1CR000\x03"s, "<STX>B001<FS>R000<ETX>"},
        // clang-format on
        {"<FS>R051"s, "<LT>FS>R051"},
        {"<LT>"s, "<LT>LT>"},
        {"<<FS>"s, "<<LT>FS>"},
        {"<fs>[FS]<F\x1C"s, "<fs>[FS]<F<FS>"},
        {"<0xFF>\xFF"s, "<LT>0xFF><0xFF>"},
        {"a < b > c"s, "a<SPC><<SPC>b<SPC>><SPC>c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KonvertOneToOne(c.bytes), c.text);
        EXPECT_EQ(ReadOneToOne(c.text, false), std::optional<std::string>(c.bytes)) << c.text;
    }
    std::mt19937 random(29);
    const std::vector<std::string> pieces = {"<",    ">", "LT>",   "FS>", "<FS>",  "<LT>",
                                             "\x1C", " ", "<SPC>", "x",   "<0xFF>"};
    for (int k = 0; k < 2000; ++k) {
        std::string bytes;
        for (int n = random() % 8; n >= 0; --n) bytes += pieces[random() % pieces.size()];
        ASSERT_EQ(ReadOneToOne(KonvertOneToOne(bytes), false), std::optional<std::string>(bytes)) << bytes;
    }
    // A raw control byte or blank is never written, so a text holding one is none of it.
    EXPECT_EQ(ReadOneToOne("a b", false), std::nullopt);
    EXPECT_EQ(ReadOneToOne("a b", true), std::optional<std::string>("a b"));
    EXPECT_EQ(ReadOneToOne("a\rb", true), std::nullopt);
}

// No control byte reaches a line of the log's notation: every byte has a
// form without one, and reads back as itself. Konvert's own tokens stay.
TEST(OneToOneNotation, WritesEveryControlByteAsAToken) {
    const auto controlFree = [](const std::string& text) {
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b == 0x7F || b == 0x81 || b == 0x83 || b == 0x85 || b == 0x88 || b == 0x90 || b == 0x98)
                return false;
        }
        return true;
    };
    for (unsigned b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string text = KonvertOneToOne(byte);
        EXPECT_TRUE(controlFree(text)) << b;
        EXPECT_EQ(ReadOneToOne(text, false), std::optional<std::string>(byte)) << b;
    }
    struct Case {
        std::string bytes, text;
    };
    const std::vector<Case> cases = {
        {"R\x0B"
         "0\x0C"
         "1\x1E"
         "2"s,
         "R<0x0B>0<0x0C>1<0x1E>2"},
        {"\x01\x7F\x85\x81"s, "<0x01><0x7F><0x85><0x81>"},
        {"\x02\x1C\xFF"s, "<STX><FS><0xFF>"},
        // Plain text that spells a token is no token; other "<0x" text is plain.
        {"<0x0B>\x0B"s, "<LT>0x0B><0x0B>"},
        {"<0x0b><0x41><0x8A>\x8A"s, "<0x0b><0x41><0x8A>\x8A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KonvertOneToOne(c.bytes), c.text);
        EXPECT_EQ(ReadOneToOne(c.text, false), std::optional<std::string>(c.bytes)) << c.text;
    }
    std::mt19937 random(31);
    const std::vector<std::string> pieces = {"<", "0x", "0B", ">", "<0x0B>", "\x0B", "\x85", "<LT>", "\x1E", "x"};
    for (int k = 0; k < 2000; ++k) {
        std::string bytes;
        for (int n = random() % 8; n >= 0; --n) bytes += pieces[random() % pieces.size()];
        ASSERT_EQ(ReadOneToOne(KonvertOneToOne(bytes), false), std::optional<std::string>(bytes)) << bytes;
    }
    // A log written before these tokens holds the bytes raw: still read.
    EXPECT_EQ(ReadOneToOne("R\x0B"
                           "0",
                           false),
              std::optional<std::string>("R\x0B"
                                         "0"));
    EXPECT_TRUE(WrittenInLogNotation("a b<0x0B>", true));
    EXPECT_FALSE(WrittenInLogNotation("a b", false));
    EXPECT_FALSE(WrittenInLogNotation("a\x0B"
                                      "b",
                                      true));
}

// The reader takes plain text a word at a time: every byte, at every place in
// a word and in the short tail after the last one, is still looked at. A
// byte Konvert writes as a token makes the text none of the notation (a
// blank only without raw blanks); every other byte reads back as itself.
// The reused text may be longer or shorter than the bytes read into it.
TEST(OneToOneNotation, LooksAtEveryByteWhereverItFallsInAReadOfManyLines) {
    std::string out(64, 'z');
    for (const bool rawBlanks : {false, true}) {
        for (unsigned b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const bool token = !KonvertToken(byte).empty() && !(rawBlanks && byte == ' ');
            for (std::size_t at = 0; at < 19; ++at) {
                std::string text(19, 'a');
                text[at] = byte;
                if (byte == '<') text.replace(at, 1, "<LT>");
                const bool read = ReadOneToOneInto(text, rawBlanks, out);
                ASSERT_EQ(read, !token) << b << " at " << at;
                if (!read) continue;
                std::string expected(19, 'a');
                expected[at] = byte;
                ASSERT_EQ(out, expected) << b << " at " << at;
            }
        }
    }
    // Tokens at the start, the end and side by side, between runs of words.
    ASSERT_TRUE(ReadOneToOneInto("<STX>B001        2612<FS><FS>R000<0x0B>abcdefghijkl<ETX>", true, out));
    EXPECT_EQ(out, "\x02"
                   "B001        2612\x1C\x1CR000\x0B"
                   "abcdefghijkl\x03"s);
    ASSERT_TRUE(ReadOneToOneInto("", false, out));
    EXPECT_EQ(out, "");
}
