// The regional settings under which the program runs on Windows. Wine takes
// them from LC_ALL when its process starts, so each locale is a CTest entry
// of its own (tests/CMakeLists.txt) that names it in ULK_EXPECTED_LOCALE;
// run without it, the cases of whatever locale is in effect are checked.
#include "system/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <windows.h>

#include "components/ini_file.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string UserLocaleName() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int n = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    return n > 1 ? std::string(name, name + n - 1) : std::string();
}

struct LocaleCase {
    const char* name; // as Windows names it
    char separator;
    double timeoutTwoPointFive; // Timeout=2.5
    double timeoutTwoCommaFive; // Timeout=2,5
    const char* morning;        // 9:05:07
    const char* evening;        // 21:05:07
};

const LocaleCase kCases[] = {
    {"cs-CZ", ',', 20, 2.5, "9:05:07", "21:05:07"},
    {"en-US", '.', 2.5, 20, "9:05:07 AM", "9:05:07 PM"},
};

const LocaleCase* CaseInEffect() {
    for (const LocaleCase& c : kCases)
        if (UserLocaleName() == c.name) return &c;
    return nullptr;
}

double TimeoutOf(const std::string& value) {
    const ScratchDir scratch("locale");
    const fs::path path = scratch.Write("Ulkprog.ini", "[Basic]\nTimeout=" + value + "\n");
    return TIniFile(path.string()).ReadFloat("Basic", "Timeout", 20);
}

TEST(WindowsLocale, IsTheOneAskedFor) {
    const char* expected = std::getenv("ULK_EXPECTED_LOCALE");
    if (expected == nullptr) GTEST_SKIP() << "no locale asked for";
    EXPECT_EQ(UserLocaleName(), expected) << "Wine did not take the locale from LC_ALL";
}

TEST(WindowsLocale, TimeoutAndTimeOfDayFollowTheRegionalSettings) {
    const LocaleCase* c = CaseInEffect();
    if (c == nullptr) GTEST_SKIP() << "no cases for the locale " << UserLocaleName();
    EXPECT_EQ(LocaleDecimalSeparator(), c->separator);
    EXPECT_EQ(TimeoutOf("2.5"), c->timeoutTwoPointFive);
    EXPECT_EQ(TimeoutOf("2,5"), c->timeoutTwoCommaFive);
    EXPECT_EQ(TimeoutOf("1E2"), 100);
    EXPECT_EQ(LocaleLongTime(LocalDateTime{2014, 5, 26, 9, 5, 7, 0}), c->morning);
    EXPECT_EQ(LocaleLongTime(LocalDateTime{2014, 5, 26, 21, 5, 7, 0}), c->evening);
}

} // namespace
