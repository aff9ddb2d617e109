// The answer to --help and --version on a POSIX system: standard output
// gets the text exactly as given, whatever it spells.
#include <gtest/gtest.h>

#include "support/child_process.h"

TEST(InfoOutput, GoesToStandardOutputAsGiven) {
    for (const auto& [what, shown] : {std::pair{"info", "one\n\xC4\x8D two\n"}, std::pair{"ascii", "one\ntwo\n"}}) {
        SCOPED_TRACE(what);
        const ToolRun run = RunTool({ToolPath("system_probe"), what}, std::chrono::milliseconds(20000));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, shown);
    }
}
