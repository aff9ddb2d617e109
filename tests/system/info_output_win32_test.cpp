// The answer to --help and --version on Windows, read through a pipe as a
// dispatcher or `more` reads it: lines end in CR LF, and the text is in the
// code page a console program would write in here (without a console, the
// OEM code page; en-GB's is 850) when that spells every character, else
// UTF-8 after its mark.
#include <gtest/gtest.h>

#include "support/child_process.h"

TEST(InfoOutput, GoesToAPipeInTheCodePageItSpellsOrInMarkedUtf8) {
    const struct {
        const char* what;
        const char* shown;
    } rows[] = {
        // 850 has no "č": the second goes as UTF-8.
        {"ascii", "one\r\ntwo\r\n"},
        {"info", "\xEF\xBB\xBFone\r\n\xC4\x8D two\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const ToolRun run = RunTool({ToolPath("system_probe"), row.what}, std::chrono::milliseconds(20000));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, row.shown);
    }
}
