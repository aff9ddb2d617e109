// OpenForReading, ReadFromFile and CloseReadFile: a file read piece by
// piece gives its bytes exactly (no CR LF translation on any system), then
// 0 at its end; a name that cannot be opened gives -1 with errno set.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/scratch_dir.h"
#include "system/read_file.h"

TEST(ReadFile, PieceByPieceGivesTheBytesAsTheyAreThenTheEnd) {
    ScratchDir dir("read-file");
    const std::string bytes("line\r\nnext\n\0\x1A\xFF end", 19); // Ctrl+Z ends no text file here
    const std::string path = dir.Write("Komunikace.log", bytes).string();
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
        SCOPED_TRACE(piece);
        const int fd = OpenForReading(path);
        ASSERT_GE(fd, 0);
        std::string got;
        char buffer[4096];
        long n = 0;
        int reads = 0;
        while ((n = ReadFromFile(fd, buffer, piece)) > 0 && ++reads < 1000)
            got.append(buffer, static_cast<std::size_t>(n));
        EXPECT_EQ(n, 0) << "the end is 0, not an error";
        EXPECT_EQ(ReadFromFile(fd, buffer, piece), 0) << "and stays the end";
        CloseReadFile(fd);
        EXPECT_EQ(got, bytes);
    }
}

TEST(ReadFile, AMissingFileIsMinusOneWithErrnoSet) {
    ScratchDir dir("read-file");
    errno = 0;
    EXPECT_EQ(OpenForReading((dir / "missing.log").string()), -1);
    EXPECT_EQ(errno, ENOENT);
}
