// The tools' one reader of seconds (tools/option_values.h) and the report's
// --timeout over it: the bound is the caller's, the grammar the same for all.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/option_values.h"
#include "tools/report/options.h"

namespace {

// Checks the grammar for seconds by calling ReadPlainSeconds with a bound of 86400, then sends
// values through ParseReportOptions, where one past the bound yields an error quoting it.
TEST(PlainSeconds, DigitsWithOneOptionalFractionUpToTheBound) {
    struct Case {
        const char* text;
        // nullopt marks a refusal, which keeps it distinct from "0", a valid reading of zero.
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"3", 3},
        {"0.5", 0.5},
        {"2.25", 2.25},
        {"0", 0},
        {"5.", 5},
        {".5", 0.5},
        {"0007", 7},
        {"86400", 86400},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1e3", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,5", std::nullopt},
        {"86400.5", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    // The bound is inclusive: 86400 is read, 86400.5 refused. The quotes make the empty and
    // space-padded cases visible in a failure.
    for (const Case& c : cases) EXPECT_EQ(ReadPlainSeconds(c.text, 86400), c.seconds) << '"' << c.text << '"';
}

ReportParse ParseTimeout(const char* value) {
    std::vector<std::string> words = {"ulkprog-report", "--timeout", value};
    std::vector<char*> argv;
    // By reference, since argv points into the strings' own buffers; words must not grow or go
    // away before the parse.
    for (std::string& word : words) argv.push_back(word.data());
    // Ends argv as main's does; the count passed, 3, leaves it out.
    argv.push_back(nullptr);
    return ParseReportOptions(static_cast<int>(words.size()), argv.data());
}

TEST(ReportTimeoutOption, AtMostADayAndTheTextNamesTheValue) {
    EXPECT_EQ(ParseTimeout("0").options.timeout, 0.0);
    EXPECT_EQ(ParseTimeout("86400").options.timeout, 86400.0);
    const ReportParse over = ParseTimeout("86401");
    EXPECT_FALSE(over.options.timeout);
    EXPECT_EQ(over.error, "--timeout: '86401' is not a number of seconds");
}

} // namespace
