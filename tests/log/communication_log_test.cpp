#include <gtest/gtest.h>

#include <stdexcept>

#include "log_fixture.h"

namespace {

TEST_F(CommunicationLogTest, FirstCallCreatesTheDailyFileLaterCallsAppend) {
    AppendToCommunicationLog("client> <STX>B001", Fixed(kNoon));
    EXPECT_EQ(Files(), (FileMap{{kDaily, "12:43:28 client> <STX>B001\r\n"}}));

    AppendToCommunicationLog("server> <ACK>", Fixed(At(2014, 5, 26, 18, 0, 1, 0)));
    EXPECT_EQ(Files(), (FileMap{{kDaily, "12:43:28 client> <STX>B001\r\n18:00:01 server> <ACK>\r\n"}}));
}

TEST_F(CommunicationLogTest, KeepsWhatAnExistingDailyFileHolds) {
    WriteFile(kDaily, "written earlier\r\n");
    AppendToCommunicationLog("client> x", Fixed(kNoon));
    EXPECT_EQ(Files(), (FileMap{{kDaily, "written earlier\r\n12:43:28 client> x\r\n"}}));
}

TEST_F(CommunicationLogTest, NameComesFromTheFirstReadingAndTheTimeFromTheSecond) {
    // The first call straddles midnight: named by the old day, timed in the new one.
    AppendToCommunicationLog("before", Readings({At(2014, 5, 26, 23, 59, 59, 999), At(2014, 5, 27, 0, 0, 0, 0)}));
    AppendToCommunicationLog("after", Fixed(At(2014, 5, 27, 0, 0, 0, 1)));
    EXPECT_EQ(Files(), (FileMap{{"Komunikace20140526.log", "00:00:00 before\r\n"},
                                {"Komunikace20140527.log", "00:00:00 after\r\n"}}));
}

TEST_F(CommunicationLogTest, EmptyTextGivesTheTimeAndOneBlank) {
    AppendToCommunicationLog("", Fixed(kNoon));
    EXPECT_EQ(Files(), (FileMap{{kDaily, "12:43:28 \r\n"}}));
}

TEST_F(CommunicationLogTest, WritesEveryByteUnchanged) {
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    AppendToCommunicationLog(everyByte, Fixed(kNoon));
    AppendToCommunicationLog("next", Fixed(kNoon));
    EXPECT_EQ(ReadFile(kDaily), "12:43:28 " + everyByte + "\r\n12:43:28 next\r\n");
}

TEST_F(CommunicationLogTest, DirectoryBearingTheDailyNameSendsTheTextToAFallback) {
    fs::create_directory(kDaily);
    // Two readings: the daily name, then the fallback name (the clock is read again).
    AppendToCommunicationLog("client> x", Readings({kNoon, At(2014, 5, 26, 12, 43, 29, 456)}));
    EXPECT_EQ(Files(), (FileMap{{kDaily, "<not a file>"}, {"Komunikace20140526124329456.log", "client> x\r\n"}}));
    EXPECT_TRUE(fs::is_empty(kDaily));
}

// A link planted at a log name must not redirect the text into the file it
// points at, nor create one there.
TEST_F(CommunicationLogTest, FallbacksInTheSameMillisecondKeepEveryText) {
    fs::create_directory(kDaily);
    AppendToCommunicationLog("first", Fixed(kNoon));
    AppendToCommunicationLog("second", Fixed(kNoon));
    AppendToCommunicationLog("third", Fixed(kNoon));
    EXPECT_EQ(Files(), (FileMap{{kDaily, "<not a file>"},
                                {kNoonFallback, "first\r\n"},
                                {"Komunikace20140526124328123-1.log", "second\r\n"},
                                {"Komunikace20140526124328123-2.log", "third\r\n"}}));
}

TEST_F(CommunicationLogTest, FailingClockNeverReachesTheCaller) {
    EXPECT_NO_THROW(AppendToCommunicationLog("x", []() -> LocalDateTime { throw std::runtime_error("clock"); }));
    EXPECT_TRUE(Files().empty());
}

TEST_F(CommunicationLogTest, LineCutByAnEarlierWriteLeavesTheNextOnALineOfItsOwn) {
    const std::string line = "12:43:28 client> <STX>B001<FS>B99900<ETX>\r\n";
    struct Case {
        const char* name;
        std::string before;
        std::string after; // the whole daily file
    };
    const Case cases[] = {
        // The cut line keeps no CR, which is how it is told from a whole one.
        {"cut inside a line", "14:18:15 server> <STX>B001TERM0001261",
         "14:18:15 server> <STX>B001TERM0001261\n" + line},
        {"cut between CR and LF", "14:18:15 server> <ACK>\r", "14:18:15 server> <ACK>\r\n" + line},
        {"whole lines", "14:18:15 server> <ACK>\r\n", "14:18:15 server> <ACK>\r\n" + line},
        {"empty file", "", line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kDaily, c.before);
        AppendToCommunicationLog("client> <STX>B001<FS>B99900<ETX>", Fixed(kNoon));
        EXPECT_EQ(Files(), (FileMap{{kDaily, c.after}}));
        fs::remove(kDaily);
    }
}

TEST_F(CommunicationLogTest, WorkingDirectoryTakingNothingSendsTheLinesToThePerUserFolder) {
    // Neither the daily name nor any fallback name can be had here.
    fs::create_directory(kDaily);
    fs::create_directory(kNoonFallback);
    for (int suffix = 1; suffix < 1000; ++suffix)
        fs::create_directory("Komunikace20140526124328123-" + std::to_string(suffix) + ".log");
    const std::size_t entriesBefore = Files().size();

    AppendToCommunicationLog("client> one", Fixed(kNoon));
    AppendToCommunicationLog("server> two", Fixed(kNoon));
    EXPECT_EQ(UserFiles(), (FileMap{{kDaily, "12:43:28 client> one\r\n12:43:28 server> two\r\n"}}));
    EXPECT_EQ(Files().size(), entriesBefore);
    EXPECT_TRUE(fs::is_directory(UserFolder()));

    // The per-user daily file cannot be written either: its fallback there.
    fs::remove(UserFolder() / kDaily);
    fs::create_directory(UserFolder() / kDaily);
    AppendToCommunicationLog("client> three", Fixed(kNoon));
    EXPECT_EQ(UserFiles(), (FileMap{{kDaily, "<not a file>"}, {kNoonFallback, "client> three\r\n"}}));
}

TEST_F(CommunicationLogTest, WritableWorkingDirectoryLeavesThePerUserFolderAlone) {
    AppendToCommunicationLog("client> x", Fixed(kNoon));
    EXPECT_FALSE(fs::exists(UserFolder().parent_path()));
}

// Every place a process writes to gets its run> line before its first other
// line there: the day's file (each day's), each fallback file, the per-user
// folder's file; a place gets it once. Every line names the run.
TEST_F(CommunicationLogTest, RunLineGoesFirstInEveryPlaceTheProcessWrites) {
    const std::string run = "run> pid 7 started 20140526124328123 window";
    const std::string tag = "[7@20140526124328123] ";
    SetCommunicationLogRun(run);
    AppendToCommunicationLog("client> one", Fixed(kNoon));
    AppendToCommunicationLog("server> two", Fixed(kNoon));
    EXPECT_EQ(ReadFile(kDaily),
              "12:43:28 " + tag + run + "\r\n12:43:28 " + tag + "client> one\r\n12:43:28 " + tag + "server> two\r\n");
    // The next day's file is a place of its own.
    AppendToCommunicationLog("server> three", Fixed(At(2014, 5, 27, 0, 0, 1, 0)));
    EXPECT_EQ(ReadFile("Komunikace20140527.log"),
              "00:00:01 " + tag + run + "\r\n00:00:01 " + tag + "server> three\r\n");
    // A fallback file holds it before the text.
    fs::create_directory("Komunikace20140528.log");
    AppendToCommunicationLog("client> four", Fixed(At(2014, 5, 28, 9, 0, 0, 5)));
    EXPECT_EQ(ReadFile("Komunikace20140528090000005.log"), tag + run + "\r\n" + tag + "client> four\r\n");
    // The run's own line is not written twice.
    AppendToCommunicationLog(run, Fixed(At(2014, 5, 29, 9, 0, 0, 0)));
    AppendToCommunicationLog("client> five", Fixed(At(2014, 5, 29, 9, 0, 0, 0)));
    EXPECT_EQ(ReadFile("Komunikace20140529.log"), "09:00:00 " + tag + run + "\r\n09:00:00 " + tag + "client> five\r\n");
}

TEST_F(CommunicationLogTest, PerUserFolderGetsTheRunLineBeforeTheRunsFirstLineThere) {
    const std::string run = "run> pid 8 started 20140526124328123 args 1: \"15\"";
    const std::string tag = "[8@20140526124328123] ";
    SetCommunicationLogRun(run);
    AppendToCommunicationLog(run, Fixed(kNoon));
    // From now on the working directory takes nothing.
    fs::remove(kDaily);
    fs::create_directory(kDaily);
    fs::create_directory(kNoonFallback);
    for (int suffix = 1; suffix < 1000; ++suffix)
        fs::create_directory("Komunikace20140526124328123-" + std::to_string(suffix) + ".log");
    AppendToCommunicationLog("server> answer", Fixed(kNoon));
    EXPECT_EQ(UserFiles(), (FileMap{{kDaily, "12:43:28 " + tag + run + "\r\n12:43:28 " + tag + "server> answer\r\n"}}));
}

// The lines about the terminal name the address and port they went to as
// well; the others name the run alone. A run line without a start moment
// (as a test or an older caller sets) tags nothing, and a new run forgets
// the terminal of the one before.
TEST_F(CommunicationLogTest, LinesAboutTheTerminalNameItsAddressAndPort) {
    SetCommunicationLogRun("run> pid 9 started 20140526124328123 args 1: \"15\"");
    AppendToCommunicationLog("server> before", Fixed(kNoon));
    SetCommunicationLogTerminal("10.0.0.5:2050");
    for (const char* text : {"client> a", "server> b", "unsent> [32 Broken<SPC>pipe] c", "result> d"})
        AppendToCommunicationLog(text, Fixed(kNoon));
    SetCommunicationLogRun("run> pid 10 args 1: \"15\"");
    AppendToCommunicationLog("client> e", Fixed(kNoon));
    SetCommunicationLogRun("run> pid 11 started 20140526124328124 window");
    AppendToCommunicationLog("client> f", Fixed(kNoon));
    EXPECT_EQ(ReadFile(kDaily), "12:43:28 [9@20140526124328123] run> pid 9 started 20140526124328123 args 1: \"15\"\r\n"
                                "12:43:28 [9@20140526124328123] server> before\r\n"
                                "12:43:28 [9@20140526124328123 10.0.0.5:2050] client> a\r\n"
                                "12:43:28 [9@20140526124328123 10.0.0.5:2050] server> b\r\n"
                                "12:43:28 [9@20140526124328123 10.0.0.5:2050] unsent> [32 Broken<SPC>pipe] c\r\n"
                                "12:43:28 [9@20140526124328123] result> d\r\n"
                                "12:43:28 run> pid 10 args 1: \"15\"\r\n"
                                "12:43:28 client> e\r\n"
                                "12:43:28 [11@20140526124328124] run> pid 11 started 20140526124328124 window\r\n"
                                "12:43:28 [11@20140526124328124] client> f\r\n");
}

TEST(CommunicationLogNames, AreZeroPadded) {
    struct Case {
        LocalDateTime t;
        const char* daily;
        const char* fallback;
    };
    const Case cases[] = {
        {At(2009, 1, 3, 4, 5, 6, 7), "Komunikace20090103.log", "Komunikace20090103040506007.log"},
        {At(2014, 12, 31, 23, 59, 59, 999), "Komunikace20141231.log", "Komunikace20141231235959999.log"},
        {At(2014, 5, 26, 0, 0, 0, 0), "Komunikace20140526.log", "Komunikace20140526000000000.log"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DailyLogName(c.t), c.daily);
        EXPECT_EQ(FallbackLogName(c.t), c.fallback);
    }
}

} // namespace
