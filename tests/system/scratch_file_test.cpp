// OpenScratchFile: a file of its own for each call, opened for update as
// bytes, so what is written reads back exactly from its start.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "system/scratch_file.h"

namespace {

std::string ReadBack(std::FILE* file) {
    std::rewind(file);
    std::string got;
    char buffer[64];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) got.append(buffer, n);
    return got;
}

} // namespace

TEST(ScratchFile, EachCallGivesAFileOfItsOwnThatReadsBackAsWritten) {
    std::FILE* first = OpenScratchFile();
    std::FILE* second = OpenScratchFile();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string bytes("a\r\nb\n\0\x1A", 8);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), first), bytes.size());
    ASSERT_EQ(std::fwrite("other", 1, 5, second), 5u);
    EXPECT_EQ(ReadBack(first), bytes);
    EXPECT_EQ(ReadBack(second), "other");
    std::fclose(first);
    std::fclose(second);
}
