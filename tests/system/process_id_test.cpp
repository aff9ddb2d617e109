// The id a process gives in its log is the one the system knows it by, so
// an administrator can find the process (or what is left of it) by it.
#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"
#include "system/process_id.h"

TEST(ProcessId, IsTheIdTheSystemGaveTheProcess) {
    ChildProcess probe({ToolPath("system_probe"), "pid"});
    const auto line = probe.WaitForLine("", std::chrono::milliseconds(20000));
    ASSERT_TRUE(line.has_value()) << probe.Stderr();
    EXPECT_EQ(probe.WaitForExit(std::chrono::milliseconds(20000)), 0);
    EXPECT_EQ(*line, std::to_string(probe.Id()));
    // Ours is another, and stays the same for the whole run.
    EXPECT_NE(CurrentProcessId(), probe.Id());
    EXPECT_EQ(CurrentProcessId(), CurrentProcessId());
}
