#include "log/communication_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "support/scoped_lc_all.h"

namespace {

namespace fs = std::filesystem;

LocalDateTime At(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return LocalDateTime{year, month, day, hour, minute, second, millisecond};
}

const LocalDateTime kNoon = At(2014, 5, 26, 12, 43, 28, 123);
const std::string kDaily = "Komunikace20140526.log";
const std::string kNoonFallback = "Komunikace20140526124328123.log";

std::function<LocalDateTime()> Fixed(LocalDateTime t) {
    return [t] { return t; };
}

// Hands out the readings in order and repeats the last one, so a test can tell
// which reading of the clock named what.
std::function<LocalDateTime()> Readings(std::vector<LocalDateTime> readings) {
    auto next = std::make_shared<std::size_t>(0);
    return [readings, next] {
        const LocalDateTime t = readings[std::min(*next, readings.size() - 1)];
        ++*next;
        return t;
    };
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}


struct ChildResult {
    int status = 0;     // as from waitpid
    std::string output; // everything the child wrote to stdout and stderr
};

constexpr int kCannotDropPrivileges = 77;

// Runs `body` in a forked child. With `asNobody`, a root parent's child first
// becomes uid/gid 65534, because root writes through file modes and the checks
// that rely on modes would otherwise test nothing.
ChildResult RunInChild(const std::function<void()>& body, bool asNobody) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {-1, "pipe failed"};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[1]);
        if (asNobody && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(kCannotDropPrivileges);
        }
        try {
            body();
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    ChildResult result;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    if (pid < 0) return {-1, "fork failed"};
    waitpid(pid, &result.status, 0);
    return result;
}

bool ExitedCleanly(const ChildResult& r) { return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0; }

class CommunicationLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ulk-log-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        previousCwd_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(previousCwd_);
        chmod(dir_.c_str(), 0700);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Names of everything in the working directory, with their contents.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(dir_))
            files[entry.path().filename().string()] = entry.is_regular_file() ? ReadFile(entry.path()) : "<not a file>";
        return files;
    }

    fs::path dir_;
    fs::path previousCwd_;
    ScopedLcAll locale_{"C.UTF-8"};
};

using FileMap = std::map<std::string, std::string>;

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

TEST_F(CommunicationLogTest, FifoBearingTheDailyNameDoesNotBlockTheCall) {
    ASSERT_EQ(mkfifo(kDaily.c_str(), 0644), 0);
    const ChildResult child = RunInChild(
        [] {
            alarm(10); // a blocked open ends the child instead of hanging the test
            AppendToCommunicationLog("client> x", Fixed(kNoon));
        },
        false);
    ASSERT_TRUE(ExitedCleanly(child)) << "status " << child.status;
    EXPECT_EQ(ReadFile(kNoonFallback), "client> x\r\n");
}

TEST_F(CommunicationLogTest, DailyNameLinkedToADeviceSendsTheTextToAFallback) {
    // Writing into /dev/null would "succeed" and lose the text.
    fs::create_symlink("/dev/null", kDaily);
    AppendToCommunicationLog("client> x", Fixed(kNoon));
    EXPECT_EQ(ReadFile(kNoonFallback), "client> x\r\n");
}

// A link planted at a log name must not redirect the text into the file it
// points at, nor create one there.
TEST_F(CommunicationLogTest, LinksAtLogNamesLeaveTheirTargetsUntouched) {
    std::string pattern = (fs::temp_directory_path() / "ulk-log-outside-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path outside = pattern;
    const fs::path target = outside / "target";
    struct Case {
        const char* name;
        const char* linkName;
        bool targetExists;
        FileMap expected; // in the working directory, links left out
    };
    const Case cases[] = {
        {"daily name linked to a file", kDaily.c_str(), true, {{kNoonFallback, "client> x\r\n"}}},
        {"daily name linked to no file yet", kDaily.c_str(), false, {{kNoonFallback, "client> x\r\n"}}},
        {"fallback name linked to a file", kNoonFallback.c_str(), true,
         {{"Komunikace20140526124328123-1.log", "client> x\r\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
        std::error_code ignored;
        fs::remove(target, ignored);
        if (c.targetExists) WriteFile(target, "someone else's\n");
        fs::create_symlink(target, c.linkName);
        if (std::string(c.linkName) == kNoonFallback) fs::create_directory(kDaily); // the daily write fails

        AppendToCommunicationLog("client> x", Fixed(kNoon));

        FileMap files;
        for (const auto& entry : fs::directory_iterator(dir_))
            if (!entry.is_symlink() && entry.is_regular_file())
                files[entry.path().filename().string()] = ReadFile(entry.path());
        EXPECT_EQ(files, c.expected);
        EXPECT_TRUE(fs::is_symlink(c.linkName));
        if (c.targetExists)
            EXPECT_EQ(ReadFile(target), "someone else's\n");
        else
            EXPECT_FALSE(fs::exists(target));
        fs::remove(c.linkName);
        fs::remove_all(kDaily, ignored);
    }
    fs::remove_all(outside);
}

TEST_F(CommunicationLogTest, ReadOnlyDailyFileSendsEveryTextToAFallbackAndStaysAsItWas) {
    WriteFile(kDaily, "written earlier\r\n");
    ASSERT_EQ(chmod(kDaily.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0); // the unprivileged child creates the fallbacks
    const ChildResult child = RunInChild(
        [] {
            AppendToCommunicationLog("client> one", Fixed(At(2014, 5, 26, 12, 43, 28, 1)));
            AppendToCommunicationLog("server> two", Fixed(At(2014, 5, 26, 12, 43, 28, 2)));
        },
        true);
    if (WIFEXITED(child.status) && WEXITSTATUS(child.status) == kCannotDropPrivileges)
        GTEST_SKIP() << "cannot drop root privileges here";
    ASSERT_TRUE(ExitedCleanly(child)) << "status " << child.status;
    EXPECT_EQ(child.output, "");
    EXPECT_EQ(Files(), (FileMap{{kDaily, "written earlier\r\n"},
                              {"Komunikace20140526124328001.log", "client> one\r\n"},
                              {"Komunikace20140526124328002.log", "server> two\r\n"}}));
    EXPECT_EQ(fs::status(kDaily).permissions(), fs::perms(0444));
}

TEST_F(CommunicationLogTest, UnwritableDirectoryWritesNothingAndTheCallReturns) {
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    const ChildResult child = RunInChild(
        [] {
            AppendToCommunicationLog("client> x", Fixed(kNoon));
            // Still here and able to go on: write a marker the parent can see.
            std::fputs("returned", stdout);
            std::fflush(stdout);
        },
        true);
    if (WIFEXITED(child.status) && WEXITSTATUS(child.status) == kCannotDropPrivileges)
        GTEST_SKIP() << "cannot drop root privileges here";
    ASSERT_TRUE(ExitedCleanly(child)) << "status " << child.status;
    EXPECT_EQ(child.output, "returned"); // and nothing printed by the log
    EXPECT_TRUE(Files().empty());
}

TEST_F(CommunicationLogTest, WriteFailingAfterTheOpenKeepsThePartOnDiskAndTheWholeTextInAFallback) {
    const std::string earlier(100, 'e');
    WriteFile(kDaily, earlier);
    const std::string text = "client> 0123456789ABCDEF";
    const ChildResult child = RunInChild(
        [&] {
            // Ten more bytes fit into the daily file; the rest of the line gets EFBIG.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = earlier.size() + 10;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
            AppendToCommunicationLog(text, Fixed(kNoon));
        },
        false);
    ASSERT_TRUE(ExitedCleanly(child)) << "status " << child.status;
    const std::string line = "12:43:28 " + text + "\r\n";
    EXPECT_EQ(Files(), (FileMap{{kDaily, earlier + line.substr(0, 10)}, {kNoonFallback, text + "\r\n"}}));
}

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
    EXPECT_NO_THROW(AppendToCommunicationLog("x", [] () -> LocalDateTime { throw std::runtime_error("clock"); }));
    EXPECT_TRUE(Files().empty());
}

TEST_F(CommunicationLogTest, TwoProcessesAppendingLoseNoLineAndMixNone) {
    constexpr int kLines = 300;
    auto writer = [](char tag) {
        return [tag] {
            for (int i = 0; i < kLines; ++i)
                AppendToCommunicationLog(std::string("client> ") + std::string(40, tag) + std::to_string(i), Fixed(kNoon));
        };
    };
    // Both children run at the same time; each RunInChild waits only for its own.
    const pid_t other = fork();
    if (other == 0) {
        writer('B')();
        _exit(0);
    }
    ASSERT_GT(other, 0);
    const ChildResult a = RunInChild(writer('A'), false);
    int otherStatus = 0;
    waitpid(other, &otherStatus, 0);
    ASSERT_TRUE(ExitedCleanly(a));
    ASSERT_TRUE(WIFEXITED(otherStatus) && WEXITSTATUS(otherStatus) == 0);

    const std::string content = ReadFile(kDaily);
    std::map<char, int> next{{'A', 0}, {'B', 0}};
    std::size_t pos = 0;
    while (pos < content.size()) {
        const std::size_t end = content.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = content.substr(pos, end - pos);
        pos = end + 2;
        const char tag = line.size() > 17 ? line[17] : '?';
        ASSERT_TRUE(next.count(tag)) << line;
        // Each writer's lines arrive whole and in its own order.
        ASSERT_EQ(line, "12:43:28 client> " + std::string(40, tag) + std::to_string(next[tag])) << line;
        ++next[tag];
    }
    EXPECT_EQ(next['A'], kLines);
    EXPECT_EQ(next['B'], kLines);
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

TEST(FormatLongTime, FollowsTheLocaleOfTheEnvironment) {
    struct Case {
        const char* locale;
        LocalDateTime t;
        const char* expected;
    };
    const Case cases[] = {
        {"C.UTF-8", At(2014, 5, 26, 9, 5, 7, 0), "09:05:07"},
        {"C.UTF-8", At(2014, 5, 26, 21, 5, 7, 0), "21:05:07"},
        {"en_US.UTF-8", At(2014, 5, 26, 9, 5, 7, 0), "09:05:07 AM"},
        {"en_US.UTF-8", At(2014, 5, 26, 21, 5, 7, 0), "09:05:07 PM"},
        {"en_US.UTF-8", At(2014, 5, 26, 0, 0, 0, 0), "12:00:00 AM"},
        {"cs_CZ.UTF-8", At(2014, 5, 26, 21, 5, 7, 0), "21:05:07"},
        {"xx_NOWHERE.UTF-8", At(2014, 5, 26, 21, 5, 7, 0), "21:05:07"}, // unknown: the C format
    };
    for (const Case& c : cases) {
        ScopedLcAll locale(c.locale);
        EXPECT_EQ(FormatLongTime(c.t), c.expected) << c.locale << " (is it installed? scripts/install-deps)";
    }
    EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), "C");
}

TEST_F(CommunicationLogTest, LineTimeFollowsA12HourLocale) {
    ScopedLcAll locale("en_US.UTF-8");
    AppendToCommunicationLog("client> x", Fixed(At(2014, 5, 26, 21, 5, 7, 0)));
    EXPECT_EQ(ReadFile(kDaily), "09:05:07 PM client> x\r\n");
}

} // namespace
