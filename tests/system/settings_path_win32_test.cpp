/*
 * Pins down where the settings file is looked for on Windows: in the executable's own directory,
 * while the user and system places stay empty. The lookup tests pass a scratch directory in
 * through SettingsPlaces, so they do not depend on what lies beside the real executable. An empty
 * result means that nothing was found.
 */
#include "system/settings_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scratch_dir.h"
#include "system/exe_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(SettingsPlaces, OnlyBesideTheExecutable) {
    const SettingsPlaces places = CurrentSettingsPlaces();
    EXPECT_EQ(places.besideExecutable, ExecutableDirectory());
    EXPECT_FALSE(places.besideExecutable.empty());
    EXPECT_EQ(places.user, "");
    EXPECT_EQ(places.system, "");
}

class SettingsLookup : public ::testing::Test {
protected:
    void SetUp() override { dir_ = scratch_.Path(); }
    // Ends in a backslash because the expected result is this text with the bare file name put
    // straight after it.
    SettingsPlaces Places() const { return SettingsPlaces{dir_.string() + "\\", "", ""}; }
    ScratchDir scratch_{"settings"};
    fs::path dir_;
};

TEST_F(SettingsLookup, FindsTheFileInAnyLetterCaseAndNothingWhenAbsent) {
    EXPECT_EQ(FindSettingsFile(Places()), "");
    // The temporary stream closes at the semicolon, so the file is complete before the lookup.
    std::ofstream(dir_ / "ULKPROG.INI") << "[Basic]\n";
    const std::string found = FindSettingsFile(Places());
    ASSERT_FALSE(found.empty());
    // The system matches the name without regard to case: the same file.
    EXPECT_TRUE(fs::equivalent(fs::u8path(found), dir_ / "ULKPROG.INI")) << found;
}

TEST_F(SettingsLookup, AnEntryThatIsNoFileStillHoldsThePlace) {
    fs::create_directory(dir_ / "Ulkprog.ini");
    EXPECT_EQ(FindSettingsFile(Places()), dir_.string() + "\\Ulkprog.ini");
}

TEST_F(SettingsLookup, AMissingDirectoryGivesTheDefaults) {
    SettingsPlaces places = Places();
    places.besideExecutable = (dir_ / "no-such-dir").string() + "\\";
    EXPECT_EQ(FindSettingsFile(places), "");
}

} // namespace
