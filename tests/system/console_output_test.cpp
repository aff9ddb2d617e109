// What a tool writes after PrepareUtf8Output reaches a pipe byte for byte:
// UTF-8 as written, each line ended by LF alone, on every system (on
// Windows the C runtime would otherwise make each LF a CR LF).
#include <gtest/gtest.h>

#include "support/child_process.h"

TEST(ConsoleOutput, ReachesAPipeByteForByte) {
    const ToolRun run = RunTool({ToolPath("system_probe"), "console"}, std::chrono::milliseconds(20000));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "one\n\xC4\x8D two\n");
}
