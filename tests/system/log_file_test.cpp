// The log's file calls on either system: AppendToLogFile creates the file
// and appends, starting a line of its own after a line cut short;
// CreateLogFileExclusively never touches a file that is there already.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_dir.h"
#include "system/log_file.h"

namespace {

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(LogFile, AppendsAndStartsANewLineAfterOneCutShort) {
    ScratchDir dir("log-file");
    struct Case {
        const char* name;
        std::string before; // "-" for no file
        std::string expected;
    };
    for (const Case& c : {Case{"no file yet", "-", "one\r\n"}, Case{"a whole line", "zero\r\n", "zero\r\none\r\n"},
                          Case{"a line cut short", "ze", "ze\none\r\n"}, Case{"an empty file", "", "one\r\n"}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir / (std::string(c.name) + ".log");
        if (c.before != "-") dir.Write(path.filename(), c.before);
        ASSERT_TRUE(AppendToLogFile(path.string(), "one\r\n"));
        EXPECT_EQ(Contents(path), c.expected);
    }
}

TEST(LogFile, AnExclusiveCreateNeverTouchesAFileThatIsThere) {
    ScratchDir dir("log-file");
    const std::filesystem::path path = dir / "Komunikace20261219-1.log";
    EXPECT_EQ(CreateLogFileExclusively(path.string(), "first\r\n"), CreateOutcome::Written);
    EXPECT_EQ(CreateLogFileExclusively(path.string(), "second\r\n"), CreateOutcome::NameTaken);
    EXPECT_EQ(Contents(path), "first\r\n");
    EXPECT_EQ(CreateLogFileExclusively((dir / "missing" / "x.log").string(), "x\r\n"), CreateOutcome::Failed);
    EXPECT_FALSE(AppendToLogFile((dir / "missing" / "x.log").string(), "x\r\n"));
}
