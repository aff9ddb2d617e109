// The pieces under the report that read what the log's writer left: times
// of day in several locales' formats, file names, and the command line.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/child_process.h"
#include "tools/report/log_files.h"
#include "tools/report/log_lines.h"
#include "tools/report/time_of_day.h"
#include "tools/report/transactions.h"

// Feeds small literal inputs to the parsers the report is built on and checks both what they take
// and what they refuse. Most tests are tables: a row holds an input and its expected parts, and an
// empty optional stands for a refusal. The layers follow the log from outside in, from the time of
// day and the file name to a line's prefix and then the text behind it. The command line is tested
// differently, by running the report program itself and looking at its exit status and output.
TEST(SecondsOfDay, ReadsTheLocalesLongTimeFormats) {
    struct Case {
        const char* time;
        std::optional<int> seconds;
    };
    // The hour may have one digit but minutes and seconds need two, so "9:5:07" is refused. With a
    // designator the hour is on the twelve-hour clock: 12 AM is hour 0, which makes "12:00:01 AM"
    // 1, 12 PM stays 12, and 13 PM is refused. Second 60 is accepted, so a result can reach 86400.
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
    // Two optionals are compared, so a refused time is not the same as second 0 of the day.
    for (const Case& c : cases) EXPECT_EQ(SecondsOfDay(c.time), c.seconds) << c.time;
}

TEST(LogFileNames, DailyAndFallbackNamesAndNothingElse) {
    const auto daily = ReadLogFileName("Komunikace20261218.log");
    ASSERT_TRUE(daily);
    EXPECT_EQ(daily->kind, LogFileName::Kind::Daily);
    EXPECT_EQ(daily->date, "20261218");

    // The digits are read as 20261218, 093027 and 123, then the clash suffix -2. The middle six
    // give both 09:30:27 and 34227 seconds.
    const auto fallback = ReadLogFileName("Komunikace20261218093027123-2.log");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->kind, LogFileName::Kind::Fallback);
    EXPECT_EQ(fallback->date, "20261218");
    EXPECT_EQ(fallback->time, "09:30:27");
    EXPECT_EQ(fallback->secondsOfDay, 9 * 3600 + 30 * 60 + 27);
    // A clash suffix sorts after the name without one, and -10 after -9.
    const auto first = ReadLogFileName("Komunikace20261218093027123.log");
    const auto ninth = ReadLogFileName("Komunikace20261218093027123-9.log");
    const auto tenth = ReadLogFileName("Komunikace20261218093027123-10.log");
    ASSERT_TRUE(first && ninth && tenth);
    EXPECT_LT(first->order, fallback->order);
    // As plain text "-10" would sort before "-9", so the order must treat the suffix as a number.
    EXPECT_LT(ninth->order, tenth->order);

    // Each name breaks one rule: no date, a date of seven digits, another extension, a lower-case
    // first letter, hour 25, a suffix that is no number, and sixteen digits where a fallback name
    // has seventeen.
    for (const char* other :
         {"Komunikace.log", "Komunikace2026121.log", "Komunikace20261218.txt", "komunikace20261218.log",
          "Komunikace20261218253027123.log", "Komunikace20261218093027123-x.log", "Komunikace2026121809302712.log"}) {
        EXPECT_FALSE(ReadLogFileName(other)) << other;
    }
}

TEST(ReportCommandLine, BadUsageIsRefusedInOneLine) {
    // An option given twice is refused even when the values agree and one is written with "=", as
    // in the last row. A switch that takes no value is refused with one, whatever the value is.
    const std::vector<std::vector<std::string>> bad = {
        {"--date", "2026-12-18"},
        {"--date", "20261318"},
        {"--date"},
        {"--csv", "--json"},
        {"--frobnicate"},
        {"--csv=yes"},
        {"--timeout", "soon"},
        {"--timeout", "-1"},
        {"--timeout"},
        {"--timeout", "1e3"},
        {"--no-user-folder=1"},
        {"--date", "20261218", "--date", "20261219"},
        {"--timeout", "5", "--timeout=5"},
    };
    for (const auto& args : bad) {
        std::vector<std::string> argv = {ToolPath("ulkprog-report")};
        argv.insert(argv.end(), args.begin(), args.end());
        const ToolRun run = RunTool(argv);
        EXPECT_EQ(run.exitCode, 2) << args[0] << ": " << run.err;
        EXPECT_EQ(run.out, "");
        // rfind with position 0 can match at the start only, so this checks that the message
        // begins with the program's name.
        EXPECT_EQ(run.err.rfind("ulkprog-report: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // Help that was asked for is no error: it goes to standard output with status 0, where bad
    // usage leaves that output empty and exits with 2.
    const ToolRun help = RunTool({ToolPath("ulkprog-report"), "--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    // Where the per-user folder is, and how to leave it out.
    for (const char* word : {"%LOCALAPPDATA%\\ulkprog\\", "$XDG_STATE_HOME/ulkprog/", "--no-user-folder", "--timeout"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

TEST(LogLines, KindsTimesAndLinesAppendedToCutOnes) {
    struct Case {
        const char* line;
        std::optional<LineKind> kind;
        const char* time;
        const char* text;
        // Rows that leave out the last two members expect them empty, so a line without a tag must
        // yield neither a run nor a terminal.
        const char* run = "";
        const char* terminal = "";
    };
    // A tag counts when it has a pid, "@", 17 digits and at most one further word. With 16 digits,
    // no pid, two words or a trailing blank the line is still accepted, but the brackets stay part
    // of the time. The marker must be a whole word: "clients>" and "rerun>" give no line at all.
    const Case cases[] = {
        // The tag of a writer that names its run; anything else of its shape is the time's.
        {"9:05:07 [42@20261218090507123 127.0.0.1:2050] client> x", LineKind::Client, "9:05:07", "x",
         "42@20261218090507123", "127.0.0.1:2050"},
        {"9:05:07 PM [42@20261218090507123] result> x", LineKind::Result, "9:05:07 PM", "x", "42@20261218090507123"},
        {"[42@20261218090507123 kasa.local:2050] server> x", LineKind::Server, "", "x", "42@20261218090507123",
         "kasa.local:2050"},
        {"9:05:07 [42@2026121809050712] client> x", LineKind::Client, "9:05:07 [42@2026121809050712]", "x"},
        {"9:05:07 [42@20261218090507123 a b] client> x", LineKind::Client, "9:05:07 [42@20261218090507123 a b]", "x"},
        {"9:05:07 [@20261218090507123] client> x", LineKind::Client, "9:05:07 [@20261218090507123]", "x"},
        {"9:05:07 [42@20261218090507123 ] client> x", LineKind::Client, "9:05:07 [42@20261218090507123 ]", "x"},
        {"9:05:07 client> <STX>x", LineKind::Client, "9:05:07", "<STX>x"},
        {"9:05:07 PM server> <ACK>", LineKind::Server, "9:05:07 PM", "<ACK>"},
        {"09:05:07 run> pid 1 args 0:", LineKind::Run, "09:05:07", "pid 1 args 0:"},
        {"9:05:07 unsent> [32 x] <STX>", LineKind::Unsent, "9:05:07", "[32 x] <STX>"},
        {"9:05:07 result> success (1, 0) exit 0, delivered: x", LineKind::Result, "9:05:07",
         "success (1, 0) exit 0, delivered: x"},
        {"client> in a fallback file", LineKind::Client, "", "in a fallback file"},
        {"9:05:07 clients> x", std::nullopt, "", ""},
        {"9:05:07 rerun> x", std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseLogLine(c.line);
        // Whether there is a result is settled first, because the checks below dereference both
        // optionals.
        ASSERT_EQ(parsed.has_value(), c.kind.has_value()) << c.line;
        if (!parsed) continue;
        EXPECT_EQ(parsed->kind, *c.kind) << c.line;
        EXPECT_EQ(parsed->time, c.time) << c.line;
        EXPECT_EQ(parsed->text, c.text) << c.line;
        EXPECT_EQ(parsed->run, c.run) << c.line;
        EXPECT_EQ(parsed->terminal, c.terminal) << c.line;
    }

    struct Joined {
        std::string text;
        std::optional<std::size_t> at;
    };
    // The offset is where the appended line begins. In the first row "<STX>" takes 5 characters,
    // B001 4, TERM0001 8 and the cut date's "26" 2, which makes 19. An hour has at most two
    // digits, so that "26" stays with the cut frame and 14:18:17 starts the new line.
    const Joined joined[] = {
        {"<STX>B001TERM00012614:18:17 client> <STX>", 19},
        {"<STX>B001TERM0001<ETX>9:05:07 PM server> <ACK>", 22},
        {"<STX>B001TERM0001 result> x", 17}, // no time to be read: the line starts at the blank
        {"<STX>B001TERM0001<FS>R000<ETX>", std::nullopt},
        {"<STX>B001        2612180905070000<FS>T00<ETX>", std::nullopt}, // the header's blanks are no line
        {"a client>b", std::nullopt},
    };
    for (const Joined& j : joined) EXPECT_EQ(JoinedLineAt(j.text), j.at) << j.text;
}

TEST(LogLines, ResultRunAndUnsentTexts) {
    const auto told = ReadResultText("failure (0, 1) exit 2, not delivered: no window titled \"x\"");
    ASSERT_TRUE(told);
    EXPECT_FALSE(told->success);
    EXPECT_EQ(told->exitStatus, 2);
    EXPECT_FALSE(told->delivered);
    const auto success = ReadResultText("success (1, 0) exit 0, delivered");
    ASSERT_TRUE(success);
    EXPECT_TRUE(success->success && success->delivered);
    // The word and the pair of numbers must agree, so success with (0, 1) is refused. After
    // "delivered" the text may end or go on with a colon, but "deliveredx" is neither.
    for (const char* bad : {"success (0, 1) exit 0, delivered: x", "failure (0, 1) exit, delivered: x",
                            "failure (0, 1) exit 1 delivered: x", "maybe (1, 0) exit 0, delivered: x",
                            "success (1, 0) exit 0, deliveredx", ""})
        EXPECT_FALSE(ReadResultText(bad)) << bad;

    EXPECT_TRUE(ReadRunText("pid 4242 args 2: \"15\" \"0123456789\""));
    EXPECT_FALSE(ReadRunText("pid x args 2:"));
    // What comes back is the frame after the bracket. The bracket must open with an error number,
    // so "[x]" is refused, and so is the same text without brackets.
    EXPECT_EQ(ReadUnsentText("[32 Broken pipe] <STX>B001<ETX>"), std::optional<std::string_view>("<STX>B001<ETX>"));
    EXPECT_FALSE(ReadUnsentText("[x] <STX>"));
    EXPECT_FALSE(ReadUnsentText("32 Broken pipe <STX>"));
}
