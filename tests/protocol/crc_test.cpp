/*
 * Checks the CRC-16 code against three sources: a slow bit-by-bit calculation, fixed known values
 * and a fixture file. The helpers compute expected values without touching the table under test,
 * so an error in it cannot hide in both. The tests go from the table through the whole-data
 * function to the raw update step, and end with the variant that reports success and enforces a
 * size limit.
 */
#include "protocol/CRC.h"
#include "protocol/frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Bit-at-a-time CRC-16, poly 0x1021, init 0, MSB first: the definition the
// table and the augmented update step must agree with.
std::uint16_t BitwiseCrc(const std::string& data) {
    std::uint16_t crc = 0;
    for (unsigned char byte : data) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            // The bit about to leave at the top decides whether the polynomial is mixed in; the
            // cast drops that bit. For the single byte 0x01 the register starts at 0x0100, reaches
            // 0x8000 after seven shifts, and the eighth gives 0x1021.
            crc =
                (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}

std::uint16_t BitwiseTableEntry(unsigned i) {
    unsigned v = i << 8;
    // The register is wider than 16 bits here, so the mask must cut it at each step. Entry 2 goes
    // from 0x0200 to 0x8000 in six shifts, then to 0x1021 and 0x2042.
    for (int bit = 0; bit < 8; ++bit) v = ((v & 0x8000) ? (v << 1) ^ 0x1021 : v << 1) & 0xFFFF;
    return static_cast<std::uint16_t>(v);
}

std::string FromHex(const std::string& hex) {
    std::string out;
    // Comparing k + 1 with the size keeps an empty string out of the loop and ignores an odd last
    // digit.
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    }
    return out;
}

} // namespace

TEST(CrcTable, MatchesBitwiseDefinition) {
    EXPECT_EQ(Crc16Table[1], 0x1021);
    EXPECT_EQ(Crc16Table[2], 0x2042);
    EXPECT_EQ(Crc16Table[255], 0x1EF0);
    for (unsigned i = 0; i < 256; ++i) EXPECT_EQ(Crc16Table[i], BitwiseTableEntry(i)) << "entry " << i;
}

TEST(Crc16, KnownVectors) {
    // The literal is split after each \x1C because a following hex digit, such as the B, would be
    // read as part of the escape.
    const std::string example = "\x1C"
                                "B1500"
                                "\x1C"
                                "T00"
                                "\x1C"
                                "S0123456789";
    ASSERT_EQ(example.size(), 22u);
    struct Case {
        std::string data;
        std::uint16_t crc;
    };
    // Zero bytes leave a zero register at zero, so "" and one NUL share a CRC. Strings holding a
    // NUL are built with an explicit length, or they would end at it.
    const Case cases[] = {
        {"123456789", 0x31C3},
        {"abc", 0x9DD6},
        {"", 0x0000},
        {example, 0x7673},
        {std::string(1, '\0'), 0x0000},
        {std::string("\x00\x01", 2), 0x1021},
    };
    for (const Case& c : cases) EXPECT_EQ(Crc16(c.data), c.crc) << "data of " << c.data.size() << " bytes";
}

// Fixture made once with Python's binascii.crc_hqx(data, 0), an implementation
// independent of this one.
TEST(Crc16, MatchesIndependentOracleOnRandomData) {
    std::ifstream in(std::string(ULK_TEST_DATA_DIR) + "/crc_vectors.txt");
    ASSERT_TRUE(in) << "missing crc_vectors.txt";
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string hex, expected;
        fields >> hex >> expected;
        const std::string data = FromHex(hex);
        EXPECT_EQ(Crc16(data), std::stoi(expected, nullptr, 16)) << "line " << line.substr(0, 40);
        ++checked;
    }
    // Without a minimum count, a fixture holding only comments or blank lines would pass with
    // nothing compared.
    EXPECT_GE(checked, 40);
}

TEST(Crc16Update, CountZeroReturnsStart) {
    const unsigned char byte = 0x5A;
    EXPECT_EQ(Crc16Update(0xBEEF, &byte, 0), 0xBEEF);
    // With a count of zero no byte may be read, so even a null pointer is accepted.
    EXPECT_EQ(Crc16Update(0, nullptr, 0), 0);
}

TEST(Crc16Update, IsTheAugmentedForm) {
    // Without the two flushing zero bytes the register is not yet the CRC.
    const std::string data = "123456789";
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const std::uint16_t raw = Crc16Update(0, bytes, 9);
    EXPECT_NE(raw, 0x31C3);
    const unsigned char zeros[2] = {0, 0};
    // Continuing from raw also shows that the register can be carried from one call to the next.
    EXPECT_EQ(Crc16Update(raw, zeros, 2), 0x31C3);
}

TEST(Crc16Calc, EmptyTextLeavesValue) {
    // The odd starting value shows whether the call wrote to it: empty text reports success yet
    // leaves it alone, unlike Crc16(""), which gives 0.
    std::uint16_t value = 0xBEEF;
    EXPECT_TRUE(Crc16Calc("", value));
    EXPECT_EQ(value, 0xBEEF);
}

TEST(Crc16Calc, OverwritesValueForText) {
    std::uint16_t value = 0xBEEF;
    EXPECT_TRUE(Crc16Calc("123456789", value));
    EXPECT_EQ(value, 0x31C3);
}

TEST(Crc16Calc, LimitOf65536Bytes) {
    std::string largest(65536, '\0');
    // Since 7 is odd, each run of 256 positions holds every byte value once.
    for (std::size_t k = 0; k < largest.size(); ++k) largest[k] = static_cast<char>(k * 7 + 3);
    std::uint16_t value = 0xBEEF;
    EXPECT_TRUE(Crc16Calc(largest, value));
    EXPECT_EQ(value, BitwiseCrc(largest));

    // One byte past the limit is refused and the output stays untouched. Crc16 answers 0 for the
    // same text, which is also the CRC of empty data, so its result alone does not show the
    // refusal.
    const std::string tooLong = largest + "x";
    value = 0xBEEF;
    EXPECT_FALSE(Crc16Calc(tooLong, value));
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_EQ(Crc16(tooLong), 0);
}
