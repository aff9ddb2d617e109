// `ulkprog --help` and `ulkprog --version` answer and exit without paying;
// every other argument is still an amount. A copy of the program runs from
// ROOT/usr/bin/, so every settings place it may read is the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "shared/dispatcher_message.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "ulk_version.h"

namespace {

namespace fs = std::filesystem;

class CommandLineInfo : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.Path();
        for (const char* d : {"usr/bin", "etc/ulkprog", "config/ulkprog", "work", "run"})
            fs::create_directories(root_ / d);
        fs::copy_file(fs::path(ULK_BINARY_DIR) / "app/ulkprog", Bin() / "ulkprog");
    }

    fs::path Bin() const { return root_ / "usr/bin"; }

    void WriteSettings(const fs::path& path) {
        // Nothing listens on port 1: a payment that starts fails at once.
        std::ofstream(path) << "[Basic]\nTerminalIP=127.0.0.1\nTerminalPort=1\nTimeout=2\n";
    }

    ToolRun Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", (root_ / "work").string(),
                                         (Bin() / "ulkprog").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess child(argv, {{"XDG_RUNTIME_DIR", (root_ / "run").string()},
                                  {"XDG_CONFIG_HOME", (root_ / "config").string()},
                                  {"XDG_STATE_HOME", (root_ / "state").string()},
                                  {"LC_ALL", "C.UTF-8"}});
        ToolRun run;
        run.exitCode = child.WaitForExit(std::chrono::milliseconds(10000));
        run.out = child.Stdout();
        run.err = child.Stderr();
        return run;
    }

    // Runs ulkprog with a dispatcher listening; the dispatcher's line, or "" when
    // nothing came. A message is queued before ulkprog exits, so a short wait after
    // that is enough for the dispatcher to print it.
    std::string RunAndListen(const std::vector<std::string>& args, ToolRun& run) {
        const std::string path = (root_ / "run" / kDispatcherTitleUtf8).string();
        ChildProcess dispatcher({ToolPath("ulkprog-dispatcher"), "--path", path, "--once", "--timeout", "20"});
        EXPECT_TRUE(dispatcher.WaitForLine("listening on").has_value()) << dispatcher.Stderr();
        run = Run(args);
        dispatcher.WaitForExit(std::chrono::milliseconds(500));
        const std::string out = dispatcher.Stdout();
        const std::size_t at = out.find("WM_PAYMENT_RESULT");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    }

    ScratchDir scratch_{"info"};
    fs::path root_;
};

TEST_F(CommandLineInfo, HelpAndVersionAnswerWithoutPaying) {
    WriteSettings(Bin() / "Ulkprog.ini");
    const std::vector<std::vector<std::string>> cases = {
        {"--help"}, {"--version"}, {"--help", "15"}, {"--version", "15"}};
    for (const auto& args : cases) {
        ToolRun run;
        EXPECT_EQ(RunAndListen(args, run), "") << args[0];
        EXPECT_EQ(run.exitCode, 0) << args[0];
        EXPECT_EQ(run.err, "") << args[0];
        if (args[0] == "--version") {
            EXPECT_EQ(run.out, std::string("ulkprog ") + kUlkVersion + "\n");
        } else {
            EXPECT_NE(run.out.find("Usage: ulkprog\n"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("ulkprog AMOUNT [VARIABLE_SYMBOL [CASHBACK]]"), std::string::npos);
            EXPECT_NE(run.out.find("Komunikace<yyyymmdd>.log in the working directory"), std::string::npos);
            EXPECT_NE(run.out.find("  log directory: " + (root_ / "work").string() + "\n"), std::string::npos);
        }
        EXPECT_TRUE(fs::is_empty(root_ / "work")) << "no log is written";
    }
}

// "This run" names the per-user folder only when the program would write into it.
TEST_F(CommandLineInfo, HelpSaysWhetherThePerUserFolderIsUsed) {
    const fs::path folder = root_ / "state" / "ulkprog";
    fs::create_directories(folder);
    for (const auto& [mode, shown] : std::vector<std::pair<fs::perms, std::string>>{
             {fs::perms::owner_all, "  per-user log folder: " + folder.string() + "/\n"},
             {fs::perms::all,
              "  per-user log folder: none usable (missing, not this user's, or writable by its group or "
              "others): a line the working directory does not take is lost\n"}}) {
        fs::permissions(folder, mode, fs::perm_options::replace);
        const ToolRun run = Run({"--help"});
        EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
    }
}

// A working directory that takes no file: the lines go to the per-user
// folder, and "This run" says so.
TEST_F(CommandLineInfo, HelpNamesThePerUserFolderWhenTheWorkingDirectoryTakesNoFile) {
    fs::create_directories(root_ / "state" / "ulkprog");
    fs::permissions(root_ / "state" / "ulkprog", fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(root_ / "work", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    struct Restore {
        fs::path dir;
        ~Restore() { fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace); }
    } restore{root_ / "work"};
    if (::access((root_ / "work").c_str(), W_OK) == 0) GTEST_SKIP() << "run as root: every folder takes files";
    const ToolRun run = Run({"--help"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("  log directory: " + (root_ / "state" / "ulkprog").string() + "/ (" +
                           (root_ / "work").string() + " takes no file)\n"),
              std::string::npos)
        << run.out;
}

TEST_F(CommandLineInfo, AnyOtherArgumentIsStillAnAmount) {
    WriteSettings(Bin() / "Ulkprog.ini");
    const std::vector<std::vector<std::string>> cases = {{"--verbose"}, {"--HELP"},     {"--help=1"},
                                                         {"-h"},        {"--version "}, {"15", "--help"}};
    for (const auto& args : cases) {
        ToolRun run;
        EXPECT_EQ(RunAndListen(args, run), "WM_PAYMENT_RESULT failure (0, 1)") << args[0];
        EXPECT_EQ(run.exitCode, 1) << args[0]; // a known failure: nothing was paid
        EXPECT_EQ(run.out, "") << args[0];
    }
}

TEST_F(CommandLineInfo, HelpNamesTheSettingsFileThisRunWouldRead) {
    struct Case {
        const char* what;
        std::vector<fs::path> files; // relative to the root
        std::string expected;        // relative to the root, or the text for none
    };
    const std::vector<Case> cases = {
        {"none", {}, "none, the defaults apply"},
        {"system", {"etc/ulkprog/Ulkprog.ini"}, "etc/ulkprog/Ulkprog.ini"},
        {"user before system", {"etc/ulkprog/Ulkprog.ini", "config/ulkprog/Ulkprog.ini"}, "config/ulkprog/Ulkprog.ini"},
        {"a Windows copy beside the executable first",
         {"etc/ulkprog/Ulkprog.ini", "config/ulkprog/Ulkprog.ini", "usr/bin/ULKPROG.INI"},
         "usr/bin/ULKPROG.INI"},
    };
    for (const Case& c : cases) {
        for (const auto& f : c.files) WriteSettings(root_ / f);
        const ToolRun run = Run({"--help"});
        const std::string expected = c.files.empty() ? c.expected : (root_ / c.expected).string();
        EXPECT_NE(run.out.find("  settings file: " + expected + "\n"), std::string::npos) << c.what << "\n" << run.out;
        EXPECT_NE(run.out.find("\n  " + (root_ / "etc/ulkprog/Ulkprog.ini").string() + ".\n"), std::string::npos)
            << run.out;
        for (const auto& f : c.files) fs::remove(root_ / f);
    }
}

// A settings file that is there but gives nothing is named as such, with
// the reason, not as if it were read.
TEST_F(CommandLineInfo, HelpSaysWhenTheSettingsFileCannotBeRead) {
    const fs::path ini = Bin() / "Ulkprog.ini";
    fs::create_directories(ini);
    EXPECT_NE(Run({"--help"})
                  .out.find("  settings file: " + ini.string() +
                            " (cannot be read: not a regular file, the defaults apply)\n"),
              std::string::npos);
    fs::remove(ini);

    WriteSettings(ini);
    fs::permissions(ini, fs::perms::none, fs::perm_options::replace);
    if (::access(ini.c_str(), R_OK) == 0) GTEST_SKIP() << "run as root: every file can be read";
    const ToolRun run = Run({"--help"});
    EXPECT_NE(run.out.find("  settings file: " + ini.string() + " (cannot be read: " + std::strerror(EACCES) +
                           ", the defaults apply)\n"),
              std::string::npos)
        << run.out;
}

} // namespace
