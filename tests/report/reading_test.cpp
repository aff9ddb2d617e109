// The pieces under the report that read what the log's writer left: times
// of day in several locales' formats, file names, and the command line.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/child_process.h"
#include "tools/report/log_files.h"
#include "tools/report/time_of_day.h"

TEST(SecondsOfDay, ReadsTheLocalesLongTimeFormats) {
    struct Case {
        const char* time;
        std::optional<int> seconds;
    };
    // An empty optional means the text must be refused. The hour may have one digit, but minutes
    // and seconds need two, and a designator may stand on either side: "9:05:07 PM" is 21 * 3600 +
    // 5 * 60 + 7 = 75907, while "12:00:01 AM" wraps to second 1. Second 60 is accepted, so
    // 23:59:60 gives 86400, one more than 23:59:59.
    const Case cases[] = {
        {"9:05:07", 9 * 3600 + 5 * 60 + 7},
        {"09:05:07", 9 * 3600 + 5 * 60 + 7},
        {"09.05.07", 9 * 3600 + 5 * 60 + 7},
        {"9:05:07 PM", 21 * 3600 + 5 * 60 + 7},
        {"9:05:07 p.m.", 21 * 3600 + 5 * 60 + 7},
        {"12:00:01 AM", 1},
        {"12:00:01 PM", 12 * 3600 + 1},
        {"AM 9:05:07", 9 * 3600 + 5 * 60 + 7},
        {"??9:05:07", 9 * 3600 + 5 * 60 + 7}, // a designator the code page could not hold
        {"23:59:60", 23 * 3600 + 59 * 60 + 60},
        {"", std::nullopt},
        {"9:5:07", std::nullopt},
        {"24:00:00", std::nullopt},
        {"13:00:00 PM", std::nullopt},
        {"9:05", std::nullopt},
        {"123:05:07", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SecondsOfDay(c.time), c.seconds) << c.time;
}

TEST(LogFileNames, DailyAndFallbackNamesAndNothingElse) {
    const auto daily = ReadLogFileName("Komunikace20261218.log");
    // Stops here on a refused name, since the checks below dereference the result.
    ASSERT_TRUE(daily);
    EXPECT_EQ(daily->kind, LogFileName::Kind::Daily);
    EXPECT_EQ(daily->date, "20261218");

    // After the eight date digits come 09, 30 and 27 for the time, then three more digits and the
    // clash suffix; the seconds are 32400 + 1800 + 27 = 34227.
    const auto fallback = ReadLogFileName("Komunikace20261218093027123-2.log");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->kind, LogFileName::Kind::Fallback);
    EXPECT_EQ(fallback->date, "20261218");
    EXPECT_EQ(fallback->time, "09:30:27");
    EXPECT_EQ(fallback->secondsOfDay, 9 * 3600 + 30 * 60 + 27);
    // A clash suffix sorts after the name without one, and -10 after -9.
    const auto first = ReadLogFileName("Komunikace20261218093027123.log");
    const auto ninth = ReadLogFileName("Komunikace20261218093027123-9.log");
    // Compared as plain text, "-10" would sort before "-9", so order has to weigh the suffix as a
    // number.
    const auto tenth = ReadLogFileName("Komunikace20261218093027123-10.log");
    ASSERT_TRUE(first && ninth && tenth);
    EXPECT_LT(first->order, fallback->order);
    EXPECT_LT(ninth->order, tenth->order);

    // Refused in turn: no date, seven date digits, another extension, a lower-case first letter,
    // hour 25, a suffix that is no number, and sixteen digits where a fallback name has seventeen.
    for (const char* other :
         {"Komunikace.log", "Komunikace2026121.log", "Komunikace20261218.txt", "komunikace20261218.log",
          "Komunikace20261218253027123.log", "Komunikace20261218093027123-x.log", "Komunikace2026121809302712.log"}) {
        EXPECT_FALSE(ReadLogFileName(other)) << other;
    }
}

TEST(ReportCommandLine, BadUsageIsRefusedInOneLine) {
    const std::vector<std::vector<std::string>> bad = {
        {"--date", "2026-12-18"}, {"--date", "20261318"}, {"--date"},
        {"--csv", "--json"},      {"--frobnicate"},       {"--csv=yes"},
        {"--timeout", "soon"},    {"--timeout", "-1"},    {"--timeout"},
        {"--timeout", "1e3"},     {"--no-user-folder=1"},
    };
    for (const auto& args : bad) {
        std::vector<std::string> argv = {ToolPath("ulkprog-report")};
        argv.insert(argv.end(), args.begin(), args.end());
        // A tool still running at RunTool's limit leaves exitCode empty, which does not equal 2,
        // so a hang fails the check as well.
        const ToolRun run = RunTool(argv);
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_EQ(run.out, "");
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(run.err.rfind("ulkprog-report: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    const ToolRun help = RunTool({ToolPath("ulkprog-report"), "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    // Where the per-user folder is, and how to leave it out.
    for (const char* word : {"%LOCALAPPDATA%\\ulkprog\\", "$XDG_STATE_HOME/ulkprog/", "--no-user-folder", "--timeout"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}
