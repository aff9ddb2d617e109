/*
 * Checks that ExecutableDirectory gives the test program's own folder, ending in a backslash,
 * while the working directory is the temporary folder.
 */
#include "system/exe_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <windows.h>

namespace {

namespace fs = std::filesystem;

TEST(ExecutableDirectory, IsTheTestProgramsDirectoryWhateverTheWorkingDirectory) {
    const fs::path before = fs::current_path();
    ASSERT_TRUE(SetCurrentDirectoryW(fs::temp_directory_path().wstring().c_str()));
    const std::string dir = ExecutableDirectory();
    fs::current_path(before);

    // The shortest drive path, "C:\", has three characters; dir[1] below needs two.
    ASSERT_GE(dir.size(), 3u);
    EXPECT_EQ(dir.back(), '\\');
    EXPECT_EQ(dir[1], ':') << dir; // a drive path, not one relative to the working directory
    EXPECT_TRUE(fs::exists(fs::u8path(dir + "system_tests.exe"))) << dir;
}

} // namespace
