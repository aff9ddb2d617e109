/*
 * Pins down what ScanInt, ScanIntDetailed, ScanFloat and AmountToHundredths return for well-formed
 * and malformed text alike; text that cannot be read yields zero rather than an error. Tables pair
 * each text with its expected result, and a loop names the failing text. The rules carry over from
 * one reader to the next: the amount cases show the same early-stop results as ScanFloat, scaled
 * by 100. Separate tests cover very long input, the process locale and the rounding of the exact
 * product.
 */
#include "protocol/number_readers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using namespace std::string_literals;

TEST(ScanInt, Table) {
    struct Case {
        std::string text;
        std::int32_t value;
        // Counts neither the sign nor a hex prefix, so "0x" has 0 digits while "00x1" has 2. It
        // tells a real zero ("0", 1 digit) from text with no number ("abc", 0 digits), which the
        // value alone cannot.
        int digits;
    };
    // Leading spaces are skipped but a tab is not, and no space may stand between sign and digits.
    // The -1 for "$FFFFFFFF" comes from 32-bit wrapping, not from a sign.
    const Case cases[] = {
        {"", 0, 0},
        {"0", 0, 1},
        {"2050", 2050, 4},
        {"  2050", 2050, 4},
        {"+7", 7, 1},
        {"-12", -12, 2},
        {" -12", -12, 2},
        {" 12", 12, 2},
        // Stopping early drops the sign and keeps the digits read so far.
        {"2050abc", 2050, 4},
        {"-12x", 12, 2},
        {"-1\x03", 1, 1},
        {"12 ", 12, 2},
        {"-1.5", 1, 1},
        // No digit at all.
        {"   ", 0, 0},
        {"-", 0, 0},
        {"+", 0, 0},
        {"xyz", 0, 0},
        {"abc", 0, 0},
        {"- 5", 0, 0},
        {"\t5", 0, 0},
        {"++5", 0, 0},
        // Hexadecimal forms; their value never takes the sign.
        {"$1F", 31, 2},
        {"x1f", 31, 2},
        {"XfF", 255, 2},
        {"0x10", 16, 2},
        {"0X10", 16, 2},
        {"-$10", 16, 2},
        {"-0x10", 16, 2},
        {" $A", 10, 1},
        {"$10G", 16, 2},
        {"$", 0, 0},
        {"0x", 0, 0},
        {"$G", 0, 0},
        // Only the first byte after the sign can open the "0x" form.
        {"00x1", 0, 2},
        {"0", 0, 1},
        // A hex letter is no decimal digit.
        {"12A", 12, 2},
        // Wider than 32 bits wraps rather than misbehaves.
        {"4294967297", 1, 10},
        {"-2147483648", std::numeric_limits<std::int32_t>::min(), 10},
        {"2147483647", 2147483647, 10},
        {"$FFFFFFFF", -1, 8},
    };
    for (const Case& c : cases) {
        const ScanIntResult r = ScanIntDetailed(c.text);
        EXPECT_EQ(r.value, c.value) << "text \"" << c.text << "\"";
        EXPECT_EQ(r.digits, c.digits) << "text \"" << c.text << "\"";
        // The short form must agree with the detailed one on every row.
        EXPECT_EQ(ScanInt(c.text), c.value) << "text \"" << c.text << "\"";
    }
}

TEST(ScanInt, HundredsOfDigitsDoNotOverflow) {
    // Only the digit count is checked; the value has wrapped many times by then.
    const ScanIntResult r = ScanIntDetailed(std::string(500, '9'));
    EXPECT_EQ(r.digits, 500);
}

TEST(ScanFloat, Table) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string text;
        double value;
    };
    // Text read to its end gets its sign, point and exponent. Text that stops early keeps just the
    // digits collected, without the exponent: the trailing space turns "12.5 " into 125, the
    // second point makes "1.234.56" 1234, and "1e2x" gives 1.
    const Case cases[] = {
        {"12.5", 12.5},
        {"12.5 ", 125},
        {"1 500", 1},
        {"-15x", 15},
        {"-15", -15},
        {"+15", 15},
        {"  -2.25", -2.25},
        {"1.234.56", 1234},
        {"1e2", 100},
        {"1E2", 100},
        {"2.5e-1", 0.25},
        {"-2.5E+1", -25},
        {"1e", 1},
        {"1e+", 1},
        {"-1.5e", 15},
        {"1e2x", 1},
        {"1e2 ", 1},
        {"1e2.5", 1},
        {".5", 0.5},
        {"-.5", -0.5},
        {"5.", 5},
        {"-5.", -5},
        {"0.5 ", 5},
        {"-0.5x", 5},
        {"", 0},
        {"abc", 0},
        {"   ", 0},
        {"-", 0},
        {"+", 0},
        {".", 0},
        {"-.", 0},
        {".e5", 0},
        {"- 5", 0},
        {"1,5", 1},
        {"0x10", 0},
        {"inf", 0},
        {"nan", 0},
        // Correct rounding of the full form.
        {"0.1", 0.1},
        {"9007199254740993", 9007199254740992.0},
        {"2.2250738585072014e-308", 2.2250738585072014e-308},
        // Beyond the range of a double.
        {"1e400", inf},
        {"-1e400", -inf},
        {"0.000001e400", inf},
        {"1e99999999999999999999", inf},
        {"1e-400", 0},
        {"1000e-400", 0},
        {"1e-99999999999999999999", 0},
        {"0e99999", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ScanFloat(c.text), c.value) << "text \"" << c.text << "\"";
    // Negative zero compares equal to 0, so the table cannot see a lost sign; signbit can.
    EXPECT_TRUE(std::signbit(ScanFloat("-1e-400")));
    EXPECT_TRUE(std::signbit(ScanFloat("-0")));
}

TEST(ScanFloat, EarlyStopWithHundredsOfDigits) {
    EXPECT_EQ(ScanFloat(std::string(400, '9') + "x"), std::numeric_limits<double>::infinity());
    // The trailing space drops the point, leaving 401 zeros and a 1, which must read as 1 and not
    // as a tiny fraction.
    EXPECT_EQ(ScanFloat("0." + std::string(400, '0') + "1 "), 1.0);
    EXPECT_EQ(ScanFloat(std::string(20, '1') + "x"), 11111111111111111111.0);
}

TEST(ScanFloat, IgnoresTheProcessLocale) {
    // A comma locale must not make "," a point or stop "." from being one.
    const char* const commaLocales[] = {"cs_CZ.UTF-8", "de_DE.UTF-8", "cs_CZ", "de_DE"};
    const char* chosen = nullptr;
    for (const char* name : commaLocales) {
        // setlocale returns null for a locale that is not installed, so the first name that works
        // is used.
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    }
    if (!chosen) GTEST_SKIP() << "no comma locale installed";
    const double point = ScanFloat("12.5");
    const double comma = ScanFloat("12,5");
    const std::optional<std::string> amount = AmountToHundredths("15,50");
    // The locale belongs to the whole process, so it is put back before the checks and before
    // other tests run. The results were captured above while the comma locale was still active.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(point, 12.5);
    EXPECT_EQ(comma, 12);
    EXPECT_EQ(amount, "1550"s);
}

TEST(AmountToHundredths, Table) {
    struct Case {
        std::string text;
        std::optional<std::string> hundredths;
    };
    // Commas count as points here, so "1,2,3" stops at its second comma with 12 and gives 1200.
    // Unreadable text gives "0"; nullopt is kept for amounts that are too large.
    const Case cases[] = {
        {"0.015", "1"},
        {"1.005", "100"},
        {"0.125", "13"},
        {"-0.125", "-13"},
        {"19.99", "1999"},
        {"0.29", "29"},
        {"-0.004", "0"},
        {"-0", "0"},
        {"15", "1500"},
        {"15,50", "1550"},
        {"0.5 ", "500"},
        {"1 500", "100"},
        {"-15", "-1500"},
        {"-15x", "1500"},
        {"abc", "0"},
        {"", "0"},
        {" ", "0"},
        {"0.005", "1"},
        {"0,5", "50"},
        {"1,2,3", "1200"},
        {"1e-400", "0"},
        {"5e-324", "0"},
        // The 10^17 hundredths limit.
        {"1e15", std::nullopt},
        {"-1e15", std::nullopt},
        {"999999999999999.9", "99999999999999988"},
        {"-999999999999999.9", "-99999999999999988"},
        {"999999999999999.99", std::nullopt},
        {"1e300", std::nullopt},
        // Outside a double.
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
        {std::string(400, '9') + " ", std::nullopt},
    };
    // Near 10^15 doubles lie 0.125 apart. "999999999999999.9" is therefore held as ...999.875,
    // whose exact product ends in 87.5 and rounds to 88, while "999999999999999.99" becomes 10^15
    // itself and reaches the limit.
    for (const Case& c : cases) EXPECT_EQ(AmountToHundredths(c.text), c.hundredths) << "text \"" << c.text << "\"";
}

// x * 100 rounded to a double lands on a half (or lower), and rounding that
// would give a different answer from the exact product.
TEST(AmountToHundredths, RoundsTheExactProductNotTheDoubleProduct) {
    struct Case {
        const char* text;
        const char* exact;
        double roundedProduct;
    };
    const Case cases[] = {
        {"0.015", "1", 1.5},
        {"0.045", "4", 4.5},
        {"-0.075", "-7", -7.5},
        {"999999999999999.875", "99999999999999988", 99999999999999984.0},
    };
    for (const Case& c : cases) {
        const double x = ScanFloat(c.text);
        // Guard that the case really separates the two ways of rounding.
        ASSERT_EQ(x * 100, c.roundedProduct) << c.text;
        // For "0.045" the double product is 4.5 and rounds to 5, yet the stored double lies just
        // below 0.045, so the exact answer is 4.
        ASSERT_NE(std::to_string(static_cast<long long>(std::round(x * 100))), c.exact) << c.text;
        EXPECT_EQ(AmountToHundredths(c.text), std::string(c.exact)) << c.text;
    }
}
