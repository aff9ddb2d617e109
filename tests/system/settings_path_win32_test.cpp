#include "system/settings_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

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
    void SetUp() override {
        std::mt19937_64 random(std::random_device{}());
        dir_ = fs::temp_directory_path() / ("ulk-settings-" + std::to_string(random() % 1000000000));
        ASSERT_TRUE(fs::create_directory(dir_));
    }
    void TearDown() override { fs::remove_all(dir_); }
    SettingsPlaces Places() const { return SettingsPlaces{dir_.string() + "\\", "", ""}; }
    fs::path dir_;
};

TEST_F(SettingsLookup, FindsTheFileInAnyLetterCaseAndNothingWhenAbsent) {
    EXPECT_EQ(FindSettingsFile(Places()), "");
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
