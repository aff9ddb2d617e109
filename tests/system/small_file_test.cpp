// ReadSmallRegularFile: a regular file's bytes exactly, up to the bound and
// not one byte beyond; nothing for every name that is no readable regular
// file. An empty file is a file: empty text, not nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/scratch_dir.h"
#include "system/small_file.h"

namespace {

const std::string kBytes("a\r\nb\0c\xE8\n", 8); // CR LF, a NUL and a Windows-1250 letter kept as they are

} // namespace

TEST(SmallFile, GivesTheBytesOfARegularFileUpToItsBound) {
    ScratchDir dir("small-file");
    const std::string path = dir.Write("Ulkprog.ini", kBytes).string();
    struct Case {
        std::size_t bound;
        std::optional<std::string> expected;
    };
    for (const Case& c : {Case{kBytes.size() + 100, kBytes}, Case{kBytes.size(), kBytes},
                          Case{kBytes.size() - 1, std::nullopt}, Case{0, std::nullopt}}) {
        SCOPED_TRACE(c.bound);
        EXPECT_EQ(ReadSmallRegularFile(path, c.bound), c.expected);
    }
}

TEST(SmallFile, AnEmptyFileIsEmptyTextAndNoFileIsNothing) {
    ScratchDir dir("small-file");
    EXPECT_EQ(ReadSmallRegularFile(dir.Write("empty.ini", "").string(), 16), std::string());
    EXPECT_EQ(ReadSmallRegularFile((dir / "missing.ini").string(), 16), std::nullopt);
    EXPECT_EQ(ReadSmallRegularFile(dir.Path().string(), 1 << 20), std::nullopt); // a directory
    EXPECT_EQ(ReadSmallRegularFile("", 16), std::nullopt);
}
