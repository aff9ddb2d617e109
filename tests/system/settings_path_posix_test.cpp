/*
 * Checks which settings file is chosen among three places, tried in the order beside the
 * executable, user, system, and how the paths of those places are derived. For the lookup, a table
 * row is built as a small directory tree, FindSettingsFile runs on it, and its answer is compared
 * as a path relative to that tree. Stage has to run before Relative, because it sets the prefix
 * that Relative strips. The derivation rules are tested on plain strings, and the last test asks
 * for the places of the running process while XDG_CONFIG_HOME is changed.
 */
#include "system/settings_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A dangling link is an entry whose target does not exist, so a check that follows links would
// take the name for absent.
enum class Kind { File, Directory, DanglingLink };

struct Entry {
    const char* place; // "exe", "user" or "system"
    const char* name;
    Kind kind = Kind::File;
};

struct LookupCase {
    const char* what;
    std::vector<Entry> entries;
    const char* expected; // "place/name", or "" for the built-in defaults
    // When true, the user place is handed over as an empty string, yet its directory and files are
    // still created, so a lookup that went there anyway would be noticed.
    bool noUserPlace = false;
};

class SettingsLookup : public ::testing::Test {
protected:
    void SetUp() override { root_ = scratch_.Path(); }

    // Fresh places for one case: root/case/{exe,user,system}/.
    SettingsPlaces Stage(const LookupCase& c, int index) {
        // A numbered directory per case keeps files staged for an earlier row out of the later
        // lookups.
        const fs::path base = root_ / std::to_string(index);
        for (const char* place : {"exe", "user", "system"}) fs::create_directories(base / place);
        for (const Entry& e : c.entries) {
            const fs::path path = base / e.place / e.name;
            switch (e.kind) {
            case Kind::File: std::ofstream(path) << "[Basic]\n"; break;
            case Kind::Directory: fs::create_directory(path); break;
            // Nothing creates "nowhere", which is what leaves the link dangling.
            case Kind::DanglingLink: fs::create_symlink(base / "nowhere", path); break;
            }
        }
        // The closing slash belongs to the prefix, so what remains after stripping starts with the
        // name of the place.
        base_ = base.string() + "/";
        return SettingsPlaces{base_ + "exe/", c.noUserPlace ? "" : base_ + "user/", base_ + "system/"};
    }
    // With base_ "/tmp/s/3/", the path "/tmp/s/3/user/Ulkprog.ini" becomes "user/Ulkprog.ini". An
    // empty answer stays empty and matches the "" of a row that expects the defaults; a path
    // outside the tree comes back whole, so a failure shows it.
    std::string Relative(const std::string& found) const {
        return found.rfind(base_, 0) == 0 ? found.substr(base_.size()) : found;
    }

    ScratchDir scratch_{"settings"};
    fs::path root_;
    std::string base_;
};

TEST_F(SettingsLookup, FirstPlaceWithTheFileWins) {
    // Rows that put several spellings into one directory need a file system that tells case apart.
    // In byte order capitals come before small letters: "ULKPROG.INI" precedes "UlkProg.Ini" at
    // the second letter, and both precede "ulkprog.ini".
    const std::vector<LookupCase> cases = {
        {"nothing anywhere gives the defaults", {}, ""},
        {"system only", {{"system", "Ulkprog.ini"}}, "system/Ulkprog.ini"},
        {"user before system", {{"user", "Ulkprog.ini"}, {"system", "Ulkprog.ini"}}, "user/Ulkprog.ini"},
        {"beside the executable before everything",
         {{"exe", "Ulkprog.ini"}, {"user", "Ulkprog.ini"}, {"system", "Ulkprog.ini"}},
         "exe/Ulkprog.ini"},
        {"a copy from Windows in capitals is found beside the executable",
         {{"exe", "ULKPROG.INI"}, {"user", "Ulkprog.ini"}},
         "exe/ULKPROG.INI"},
        {"the exact name wins over another spelling",
         {{"exe", "ULKPROG.INI"}, {"exe", "Ulkprog.ini"}, {"exe", "ulkprog.ini"}},
         "exe/Ulkprog.ini"},
        {"of two other spellings the first in byte order",
         {{"exe", "ulkprog.ini"}, {"exe", "ULKPROG.INI"}, {"exe", "UlkProg.Ini"}},
         "exe/ULKPROG.INI"},
        {"names that only start alike do not count",
         {{"exe", "Ulkprog.ini.bak"}, {"exe", "Ulkprog.in"}, {"exe", "xUlkprog.ini"}, {"system", "Ulkprog.ini"}},
         "system/Ulkprog.ini"},
        {"the user and system places take the exact name only",
         {{"user", "ULKPROG.INI"}, {"system", "ulkprog.ini"}},
         ""},
        {"an entry that is no file still holds the place beside the executable",
         {{"exe", "Ulkprog.ini", Kind::Directory}, {"user", "Ulkprog.ini"}},
         "exe/Ulkprog.ini"},
        {"a dangling link in the user place holds it",
         {{"user", "Ulkprog.ini", Kind::DanglingLink}, {"system", "Ulkprog.ini"}},
         "user/Ulkprog.ini"},
        {"no home directory: straight to the system place",
         {{"user", "Ulkprog.ini"}, {"system", "Ulkprog.ini"}},
         "system/Ulkprog.ini",
         true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const LookupCase& c = cases[i];
        const SettingsPlaces places = Stage(c, static_cast<int>(i));
        EXPECT_EQ(Relative(FindSettingsFile(places)), c.expected) << c.what;
    }
}

TEST_F(SettingsLookup, AnExecutableDirectoryThatCannotBeListedIsPassedOver) {
    // The user directory exists but is empty, so the search has to get past two places to reach
    // the system file.
    const SettingsPlaces places = Stage({"", {{"system", "Ulkprog.ini"}}, ""}, 0);
    SettingsPlaces gone = places;
    gone.besideExecutable = base_ + "no-such-dir/";
    EXPECT_EQ(Relative(FindSettingsFile(gone)), "system/Ulkprog.ini");
    // An empty path, meaning that the executable's directory is not known, must be passed over
    // just like one that does not exist.
    gone.besideExecutable.clear();
    EXPECT_EQ(Relative(FindSettingsFile(gone)), "system/Ulkprog.ini");
}

TEST(SettingsPlaces, UserPlaceFollowsTheBaseDirectoryRules) {
    struct Row {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // A null pointer stands for an unset variable. A closing slash is not doubled, and an empty or
    // relative first value falls back to the home directory. If that is relative too, the result
    // is empty, which the lookup treats as having no user place.
    const std::vector<Row> rows = {
        {"/cfg", "/home/u", "/cfg/ulkprog/"},
        {"/cfg/", "/home/u", "/cfg/ulkprog/"},
        {nullptr, "/home/u", "/home/u/.config/ulkprog/"},
        {"", "/home/u/", "/home/u/.config/ulkprog/"},
        {"relative/cfg", "/home/u", "/home/u/.config/ulkprog/"}, // relative is ignored
        {nullptr, "relative-home", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(UserSettingsDirectory(r.xdg, r.home), r.expected)
            << (r.xdg ? r.xdg : "(unset)") << " / " << (r.home ? r.home : "(unset)");
}

TEST(SettingsPlaces, SystemPlaceIsEtcOrThatOfTheTreeTheProgramWasUnpackedInto) {
    struct Row {
        const char* executableDir;
        const char* expected;
    };
    // What precedes a final "/usr/bin/" is kept as the root: "/tmp/root/usr/bin/" leaves
    // "/tmp/root", and "/usr/bin/" leaves nothing, hence plain /etc. The "notusr" row requires
    // "usr" to match as a whole directory name.
    const std::vector<Row> rows = {
        {"/usr/bin/", "/etc/ulkprog/"},
        {"/tmp/root/usr/bin/", "/tmp/root/etc/ulkprog/"},
        {"/usr/local/bin/", "/etc/ulkprog/"},
        {"/opt/ulkprog/bin/", "/etc/ulkprog/"},
        {"/home/u/notusr/bin/", "/etc/ulkprog/"},
        {"/home/u/build/app/", "/etc/ulkprog/"},
        {"", "/etc/ulkprog/"},
    };
    for (const Row& r : rows) EXPECT_EQ(SystemSettingsDirectory(r.executableDir), r.expected) << r.executableDir;
}

TEST(SettingsPlaces, ThisProcessLooksBesideItselfAndUnderItsConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the text that getenv points to; afterwards
    // the pointer serves just to tell set from unset.
    const std::string restore = saved ? saved : "";
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", "/some/config", 1), 0);
    const SettingsPlaces places = CurrentSettingsPlaces();
    // The environment is put back before the checks, so a failing one cannot leak the changed
    // variable into later tests.
    if (saved)
        setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");

    // Both sides are made canonical, so links and the closing slash do not count as differences.
    EXPECT_EQ(fs::canonical(places.besideExecutable), fs::canonical(fs::path(ULK_BINARY_DIR) / "tests"));
    EXPECT_EQ(places.user, "/some/config/ulkprog/");
    // The test program's directory ends in "tests", not "usr/bin", so no other root applies.
    EXPECT_EQ(places.system, "/etc/ulkprog/");
}

} // namespace
