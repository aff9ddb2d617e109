// SettingsFile reads the file afresh on every call, and takes nothing from
// a file beyond its bound: the whole file is the default then, as a missing
// one is.
#include <gtest/gtest.h>

#include <string>

#include "support/scratch_dir.h"
#include "system/settings_file.h"

TEST(SettingsFile, ReadsTheFileAfreshOnEveryCall) {
    ScratchDir dir("settings-file");
    const std::string path = dir.Write("Ulkprog.ini", "[Basic]\r\nTerminalIP=10.0.0.1\r\n").string();
    // One object serves the whole test while the file beneath it is replaced and then removed, so
    // a value kept from construction or from an earlier call would fail a later check.
    const SettingsFile settings(path);
    EXPECT_EQ(settings.ReadString("Basic", "TerminalIP", "dflt"), "10.0.0.1");
    dir.Write("Ulkprog.ini", "[Basic]\r\nTerminalIP=10.0.0.2\r\nTimeout=5\r\n");
    EXPECT_EQ(settings.ReadString("Basic", "TerminalIP", "dflt"), "10.0.0.2");
    EXPECT_EQ(settings.ReadFloat("Basic", "Timeout", 20), 5);
    std::filesystem::remove(path);
    EXPECT_EQ(settings.ReadString("Basic", "TerminalIP", "dflt"), "dflt");
}

TEST(SettingsFile, AFileBeyondItsBoundGivesTheDefaults) {
    ScratchDir dir("settings-file");
    // The settings stand at the front, so a reader that cut the file at the bound instead of
    // refusing it would still find them and fail. The closing semicolon turns the padding into one
    // long comment line.
    const std::string head = "[Basic]\nTerminalIP=10.0.0.9\nTimeout=7\n;";
    for (const std::size_t size : {SettingsFile::kMaxSettingsFileBytes, SettingsFile::kMaxSettingsFileBytes + 1}) {
        SCOPED_TRACE(size);
        // The length of the head is taken off the padding, which makes the text exactly as long as
        // the size under test.
        const std::string text = head + std::string(size - head.size(), 'x');
        const SettingsFile settings(dir.Write("Ulkprog.ini", text).string());
        // The bound is inclusive: a file of just that size is read, one byte more gives "dflt" and
        // 20.
        const bool read = size <= SettingsFile::kMaxSettingsFileBytes;
        EXPECT_EQ(settings.ReadString("Basic", "TerminalIP", "dflt"), read ? "10.0.0.9" : "dflt");
        EXPECT_EQ(settings.ReadFloat("Basic", "Timeout", 20), read ? 7 : 20);
    }
}

TEST(SettingsFile, AValueThatIsNoNumberGivesTheDefaultNumber) {
    ScratchDir dir("settings-file");
    const SettingsFile settings(dir.Write("Ulkprog.ini", "[Basic]\nTimeout=\nA=abc\n").string());
    EXPECT_EQ(settings.ReadFloat("Basic", "Timeout", 20), 20);
    EXPECT_EQ(settings.ReadFloat("Basic", "A", 20), 20);
    EXPECT_EQ(settings.ReadFloat("Basic", "Missing", 20), 20);
}
