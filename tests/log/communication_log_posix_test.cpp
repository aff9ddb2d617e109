// The log against what only POSIX systems can set up: FIFOs, links, file
// modes under another user, file size limits, two forked writers, locales
// from the environment. (Wine does not keep concurrent appends of two
// processes whole, so the two-writer case is checked here only.)
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "log_fixture.h"
#include "support/scoped_lc_all.h"
#include "system/log_file.h"

namespace {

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

TEST_F(CommunicationLogTest, LinksAtLogNamesLeaveTheirTargetsUntouched) {
    const ScratchDir outside("log-outside");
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
        {"fallback name linked to a file",
         kNoonFallback.c_str(),
         true,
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

TEST_F(CommunicationLogTest, UnwritableDirectoryKeepsTheLinesInThePerUserFolder) {
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    const ChildResult child = RunInChild(
        [] {
            AppendToCommunicationLog("client> x", Fixed(kNoon));
            AppendToCommunicationLog("server> y", Fixed(kNoon));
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
    EXPECT_EQ(UserFiles(), (FileMap{{kDaily, "12:43:28 client> x\r\n12:43:28 server> y\r\n"}}));
    EXPECT_EQ(fs::status(UserFolder()).permissions(), fs::perms::owner_all); // 0700
}

TEST_F(CommunicationLogTest, PerUserFolderThatIsALinkIsNotWrittenThrough) {
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    const fs::path elsewhere = userRoot_ / "elsewhere";
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, fs::perms::all);
    fs::create_directory(userRoot_ / "state");
    fs::permissions(userRoot_ / "state", fs::perms::all);
    fs::create_directory_symlink(elsewhere, UserFolder());
    const ChildResult child = RunInChild([] { AppendToCommunicationLog("client> x", Fixed(kNoon)); }, true);
    if (WIFEXITED(child.status) && WEXITSTATUS(child.status) == kCannotDropPrivileges)
        GTEST_SKIP() << "cannot drop root privileges here";
    ASSERT_TRUE(ExitedCleanly(child)) << "status " << child.status;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(Files().empty());
}

TEST_F(CommunicationLogTest, NoPerUserFolderToBeHadWritesNothingAndTheCallReturns) {
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    const ChildResult child = RunInChild(
        [this] {
            // The base is a file: no folder can be made in it.
            WriteFile(userRoot_ / "state", "a file");
            AppendToCommunicationLog("client> x", Fixed(kNoon));
            std::fputs("returned", stdout);
            std::fflush(stdout);
        },
        true);
    if (WIFEXITED(child.status) && WEXITSTATUS(child.status) == kCannotDropPrivileges)
        GTEST_SKIP() << "cannot drop root privileges here";
    ASSERT_TRUE(ExitedCleanly(child)) << "status " << child.status;
    EXPECT_EQ(child.output, "returned");
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(ReadFile(userRoot_ / "state"), "a file");
}

// A file size limit cuts the daily line: the process is not killed by
// SIGXFSZ (its default), the whole text goes to a fallback, and the next
// line, written once the limit is gone, starts on a line of its own.
TEST_F(CommunicationLogTest, FileSizeLimitCutsALineWithoutEndingTheProcessAndTheNextLineStandsAlone) {
    const std::string earlier(100, 'e');
    WriteFile(kDaily, earlier + "\r\n");
    const std::string text = "client> 0123456789ABCDEF";
    const ChildResult child = RunInChild(
        [&] {
            // Ten more bytes fit into the daily file; the rest of the line gets EFBIG.
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = earlier.size() + 2 + 10;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
            AppendToCommunicationLog(text, Fixed(kNoon));
            // At the limit nothing more fits: straight to a fallback.
            AppendToCommunicationLog("server> <ACK>", Fixed(At(2014, 5, 26, 12, 43, 29, 0)));
            std::fputs("returned", stdout);
            std::fflush(stdout);
        },
        false);
    ASSERT_TRUE(ExitedCleanly(child)) << "status " << child.status;
    EXPECT_EQ(child.output, "returned");
    const std::string line = "12:43:28 " + text + "\r\n";
    EXPECT_EQ(Files(), (FileMap{{kDaily, earlier + "\r\n" + line.substr(0, 10)},
                                {kNoonFallback, text + "\r\n"},
                                {"Komunikace20140526124329000.log", "server> <ACK>\r\n"}}));

    AppendToCommunicationLog("client> next", Fixed(kNoon));
    EXPECT_EQ(ReadFile(kDaily), earlier + "\r\n" + line.substr(0, 10) + "\n12:43:28 client> next\r\n");
}

// A full disk: the daily file and the fallback file take nothing. No empty
// fallback file is left behind for each refused line.
TEST_F(CommunicationLogTest, FullDiskLeavesNoEmptyFallbackFile) {
    const ChildResult child = RunInChild(
        [this] {
            WriteFile(userRoot_ / "state", "a file"); // and no per-user folder
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 0;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
            for (int k = 0; k < 5; ++k) AppendToCommunicationLog("client> x", Fixed(At(2014, 5, 26, 12, 43, 28, k)));
            std::fputs("returned", stdout);
            std::fflush(stdout);
        },
        false);
    ASSERT_TRUE(ExitedCleanly(child)) << "status " << child.status;
    EXPECT_EQ(child.output, "returned");
    FileMap files = Files();
    files.erase(kDaily); // made by the open, empty: the day's own name, not a fallback
    EXPECT_EQ(files, FileMap{});
}

// A per-user folder its group or other users may write into could hold log
// files planted by them: it is not used, as when there is none.
TEST_F(CommunicationLogTest, PerUserFolderWritableByOthersIsNotUsed) {
    fs::create_directories(UserFolder());
    for (const auto& [mode, used] : std::vector<std::pair<fs::perms, bool>>{
             {fs::perms::owner_all, true},
             {fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, true},
             {fs::perms::all, false},
             {fs::perms::owner_all | fs::perms::group_write, false},
             {fs::perms::owner_all | fs::perms::others_write, false}}) {
        fs::permissions(UserFolder(), mode, fs::perm_options::replace);
        EXPECT_EQ(PerUserLogFolder(true).empty(), !used) << static_cast<int>(mode);
    }
    // Open to all: the lines the working directory refuses go nowhere.
    fs::permissions(UserFolder(), fs::perms::all, fs::perm_options::replace);
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    const ChildResult child = RunInChild([] { AppendToCommunicationLog("client> x", Fixed(kNoon)); }, true);
    if (WIFEXITED(child.status) && WEXITSTATUS(child.status) == kCannotDropPrivileges)
        GTEST_SKIP() << "cannot drop root privileges here";
    ASSERT_TRUE(ExitedCleanly(child)) << "status " << child.status;
    EXPECT_EQ(UserFiles(), FileMap{});
}

TEST_F(CommunicationLogTest, TwoProcessesAppendingLoseNoLineAndMixNone) {
    constexpr int kLines = 300;
    auto writer = [](char tag) {
        return [tag] {
            for (int i = 0; i < kLines; ++i)
                AppendToCommunicationLog(std::string("client> ") + std::string(40, tag) + std::to_string(i),
                                         Fixed(kNoon));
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
