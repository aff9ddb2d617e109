// A settings file that another program holds open without sharing it gives
// the defaults, and says why, as "This run" shows it.
#include "system/settings_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "support/scratch_dir.h"

namespace {

TEST(UnreadableSettings, AFileHeldWithoutSharingSaysSoAndGivesTheDefaults) {
    const ScratchDir dir("settings");
    const std::string path = dir.Write("Ulkprog.ini", "[Basic]\r\nTerminalPort=3333\r\n").string();
    const SettingsFile settings(path);
    EXPECT_EQ(settings.ReadString("Basic", "TerminalPort", "2050"), "3333");
    EXPECT_EQ(settings.UnreadableReason(), "");

    // A share mode of 0 refuses further opens even from this same process, so the test can shut
    // itself out. The call would itself fail if the reads above had left a handle open.
    const HANDLE held = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    // The default differs from the 3333 in the file, so the answer shows which of the two was
    // used.
    EXPECT_EQ(settings.ReadString("Basic", "TerminalPort", "2050"), "2050");
    const std::string reason = settings.UnreadableReason();
    // Searching from position 0 matches at the start alone, which leaves the wording after the
    // code free.
    EXPECT_EQ(reason.rfind("error 32", 0), 0u) << reason; // ERROR_SHARING_VIOLATION
    CloseHandle(held);
    // The reason is worked out anew for each call: once the handle is closed, the same object has
    // nothing to report.
    EXPECT_EQ(settings.UnreadableReason(), "");
}

// A missing file or parent folder counts as no settings, not as unreadable ones, so the reason
// stays empty.
TEST(UnreadableSettings, NoFileAndAFolderOfThatName) {
    const ScratchDir dir("settings");
    EXPECT_EQ(SettingsFile((dir / "Ulkprog.ini").string()).UnreadableReason(), "");
    EXPECT_EQ(SettingsFile((dir / "none" / "Ulkprog.ini").string()).UnreadableReason(), "");
    CreateDirectoryA((dir / "Ulkprog.ini").string().c_str(), nullptr);
    EXPECT_EQ(SettingsFile((dir / "Ulkprog.ini").string()).UnreadableReason(), "not a regular file");
}

} // namespace
