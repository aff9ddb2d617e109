/*
 * Checks which decimal separator the locale variables lead to, and how StrToFloatStrict reads a
 * number with the separator it is handed. The separator tests are built on POSIX systems alone and
 * change the variables through a ScopedEnv, which restores them when it goes out of scope. The
 * parser tests pass the separator themselves, so they set no variables and are built on Windows
 * too.
 */
#include "system/locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

#ifndef _WIN32
// On Windows the separator comes from the regional settings, not from the
// environment: locale_win32_test.cpp.
// Sets or clears environment variables for one test and puts them back.
class ScopedEnv {
public:
    // A null value unsets the variable, which is not the same as setting it to an empty text.
    void Set(const char* name, const char* value) {
        Remember(name);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        // Newest first, because a name set twice is saved twice: with "x" set to "y" and then "z",
        // the saved values are "x" and "y", and "x" must be put back last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    void Remember(const char* name) {
        const char* old = std::getenv(name);
        // Copied, since a later setenv may overwrite what getenv pointed to; nullopt records that
        // the variable was unset, so the destructor unsets it again.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(LocaleDecimalSeparator, ComesFromTheEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lcNumeric;
        const char* lang;
        char expected;
    };
    const Case cases[] = {
        {"cs_CZ.UTF-8", nullptr, nullptr, ','},
        {"C.UTF-8", nullptr, nullptr, '.'},
        {"en_US.UTF-8", nullptr, nullptr, '.'},
        {nullptr, "cs_CZ.UTF-8", "C.UTF-8", ','}, // LC_NUMERIC beats LANG
        {nullptr, nullptr, "cs_CZ.UTF-8", ','},
        {"C.UTF-8", "cs_CZ.UTF-8", nullptr, '.'}, // LC_ALL beats LC_NUMERIC
        {"xx_NOWHERE.UTF-8", nullptr, nullptr, '.'},
        {nullptr, nullptr, nullptr, '.'},
    };
    for (const Case& c : cases) {
        // A new one for each case, with all three variables set or cleared, so neither the
        // machine's own locale nor the previous case decides the result.
        ScopedEnv env;
        env.Set("LC_ALL", c.lcAll);
        env.Set("LC_NUMERIC", c.lcNumeric);
        env.Set("LANG", c.lang);
        EXPECT_EQ(LocaleDecimalSeparator(), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " / " << (c.lcNumeric ? c.lcNumeric : "-") << " / "
            << (c.lang ? c.lang : "-") << " (are cs_CZ.UTF-8 and en_US.UTF-8 installed?)";
    }
}

TEST(LocaleDecimalSeparator, LeavesTheProcessLocaleAlone) {
    ScopedEnv env;
    env.Set("LC_ALL", "cs_CZ.UTF-8");
    ASSERT_EQ(LocaleDecimalSeparator(), ',');
    // A program starts in the "C" locale. Had the look-up left the Czech one in place, printf and
    // strtod would use a comma throughout the process.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

#endif

TEST(StrToFloatStrict, GrammarCases) {
    struct Case {
        const char* text;
        char separator;
        std::optional<double> expected;
    };
    const std::optional<double> none;
    const Case cases[] = {
        {"2,5", ',', 2.5},         {"2.5", ',', none},   {"2.5", '.', 2.5},
        {"2,5", '.', none},        {"1E2", ',', 100.0},  {"1e2", ',', 100.0},
        {"1E+2", ',', 100.0},      {"25E-1", ',', 2.5},  {"1,5E1", ',', 15.0},
        {"  -3,25  ", ',', -3.25}, {"+7", ',', 7.0},     {"0", ',', 0.0},
        {"007", ',', 7.0},         {"5,", ',', 5.0},     {",5", ',', 0.5},
        {",", ',', 0.0}, // the separator alone is a number
        {"-,", ',', -0.0},         {",E2", ',', 0.0},    {"123456789012345678901234567890", '.', 1.2345678901234568e29},
        {"1E-999", '.', 0.0}, // too small to hold: zero
        {"1E999", '.', none}, // too large to hold
        {"", ',', none},           {"   ", ',', none},   {"+", ',', none},
        {"-", ',', none},          {"E2", ',', none},    {"1E", ',', none},
        {"1E+", ',', none},        {"1E2,5", ',', none}, {"1,2,3", ',', none},
        {"1 2", ',', none},        {"- 1", ',', none},   {"+-1", ',', none},
        {"\t1", ',', none}, // only spaces may surround the number
        {"1\t", ',', none},        {"1x", ',', none},    {"0x10", ',', none},
        {"inf", '.', none},        {"nan", '.', none},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = StrToFloatStrict(c.text, c.separator);
        // This must stop the test on a mismatch, as *c.expected is read below whenever a number
        // came back.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.text << "\" with '" << c.separator << "'";
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected) << c.text;
            // -0.0 compares equal to 0.0, so the sign that "-," must keep needs a check of its
            // own.
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected)) << c.text;
        }
    }
}

TEST(StrToFloatStrict, TextEndsAtItsLengthNotAtNul) {
    // The first view is two characters long, and its NUL counts as a character that is no part of
    // a number. The second ends before the "2", giving 1.
    EXPECT_EQ(StrToFloatStrict(std::string_view("1\0", 2), '.'), std::nullopt);
    EXPECT_EQ(StrToFloatStrict(std::string_view("12", 1), '.'), 1.0);
}

} // namespace
