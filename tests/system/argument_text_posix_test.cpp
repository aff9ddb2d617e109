// ArgumentToCp1250 and CommandLineArgumentsCp1250 on POSIX systems: an
// argument in the environment's encoding (LC_ALL, LC_CTYPE; a C locale
// counts as UTF-8) becomes its Windows-1250 bytes, and one with a character
// that has no Windows-1250 form, or bytes that are no text, becomes none,
// in its own position.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/scoped_lc_all.h"
#include "system/argument_text.h"

TEST(ArgumentText, TheEnvironmentsTextBecomesWindows1250OrNone) {
    struct Case {
        const char* locale;
        std::string argument;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"C.UTF-8", "15,50", "15,50"},
        {"C.UTF-8",
         "\xC4\x8C"
         "en\xC4\x9B"
         "k",
         "\xC8"
         "en\xEC"
         "k"},                                               // Čeněk
        {"C", "\xC5\xBD\xC4\x8F\xC3\xA1r", "\x8E\xEF\xE1r"}, // Žďár: a C locale reads UTF-8
        {"C.UTF-8", "\xE6\x97\xA5", std::nullopt},           // a character without a Windows-1250 form
        {"C.UTF-8", "\xC4", std::nullopt},                   // a sequence cut short: no text
        {"C.UTF-8", "", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.argument);
        ScopedLcAll locale(c.locale);
        EXPECT_EQ(ArgumentToCp1250(c.argument), c.expected);
    }
}

TEST(ArgumentText, EachArgumentKeepsItsPositionConvertedOrNot) {
    ScopedLcAll locale("C.UTF-8");
    char program[] = "ulkprog", amount[] = "15", vs[] = "\xE6\x97\xA5", cashback[] = "2";
    char* argv[] = {program, amount, vs, cashback, nullptr};
    const std::vector<std::optional<std::string>> args = CommandLineArgumentsCp1250(4, argv);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], std::optional<std::string>("15"));
    EXPECT_EQ(args[1], std::nullopt);
    EXPECT_EQ(args[2], std::optional<std::string>("2"));
}
