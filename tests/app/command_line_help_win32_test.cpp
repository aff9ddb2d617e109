// Without a console, the help's box names where the whole help is and the
// command that writes it to a file.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "app/command_line_help.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

TEST(HelpBox, NamesReadmeAndTheRedirection) {
    const std::string box = HelpBoxText(ThisRun{});
    EXPECT_NE(box.find(" README.txt beside\nulkprog.exe"), std::string::npos) << box;
    EXPECT_NE(box.find("\n  ulkprog.exe --help > help.txt\n"), std::string::npos) << box;
}

// "This run" of ulkprog.exe beside a settings file another program holds
// open without sharing (an editor saving it): named as unreadable, with the
// system's reason, not as if it were read.
TEST(HelpThisRun, NamesASettingsFileHeldWithoutSharingAsUnreadable) {
    const ScratchDir dir("help");
    const std::filesystem::path exe = dir / "ulkprog.exe";
    std::filesystem::copy_file(std::filesystem::path(ULK_BINARY_DIR) / "app" / "ulkprog.exe", exe);
    const std::string ini = dir.Write("Ulkprog.ini", "[Basic]\r\nTerminalPort=3333\r\n").string();

    ToolRun run = RunTool({exe.string(), "--help"}, std::chrono::milliseconds(20000));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("  settings file: " + ini + "\r\n"), std::string::npos) << run.out;

    const HANDLE held = CreateFileA(ini.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    run = RunTool({exe.string(), "--help"}, std::chrono::milliseconds(20000));
    CloseHandle(held);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::size_t at = run.out.find("  settings file: ");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string line = run.out.substr(at, run.out.find("\r\n", at) - at);
    EXPECT_TRUE(line.starts_with("  settings file: " + ini + " (cannot be read: error 32 "))
        << line; // sharing violation
    EXPECT_TRUE(line.ends_with(", the defaults apply)")) << line;
}
