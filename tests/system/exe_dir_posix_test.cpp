/*
 * Checks that ExecutableDirectory gives the absolute folder of the running test program, ending in
 * a slash, after the process has moved to "/".
 */
#include "system/exe_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(ExecutableDirectory, IsTheTestBinarysDirectoryWhateverTheWorkingDirectory) {
    const fs::path expected = fs::canonical(fs::path(ULK_BINARY_DIR) / "tests");
    const fs::path before = fs::current_path();
    ASSERT_EQ(chdir("/"), 0);
    const std::string dir = ExecutableDirectory();
    // Back before the assertions: one that fails returns at once, leaving later tests in "/".
    fs::current_path(before);

    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(fs::canonical(dir), expected);
    EXPECT_TRUE(fs::exists(dir + "system_tests"));
}

} // namespace
