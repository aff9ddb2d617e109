// The one stop handle of the program and its tools: a request makes it
// readable for any wait on sockets, a drain makes it quiet again, and the
// flag stays raised for the waits that test it.
#include <gtest/gtest.h>

#include "system/stop_signals.h"

namespace {

// Whether the handle is readable within the time.
bool Readable(NativeSocket handle, int timeoutMs) {
    SocketWait wait{handle};
    int error = 0;
    return WaitForSockets(&wait, 1, timeoutMs, error) == 1 && wait.ready;
}

TEST(StopSignals, ARequestWakesTheWaitUntilDrainedAndTheFlagStays) {
    const NativeSocket handle = InstallStopSignals({});
    ASSERT_NE(handle, kNoSocket);
    EXPECT_EQ(InstallStopSignals({.hangUp = true}), handle) << "one handle per process";
    DrainStopHandle(); // quiet, whatever ran before in this process
    EXPECT_FALSE(Readable(handle, 0));

    for (int request = 0; request < 2; ++request) {
        RaiseStopSignal();
        RaiseStopSignal(); // two at once drain as one
        EXPECT_TRUE(StopSignalled());
        EXPECT_TRUE(Readable(handle, 5000)) << "request " << request;
        DrainStopHandle();
        EXPECT_FALSE(Readable(handle, 0)) << "request " << request;
        EXPECT_TRUE(StopSignalled());
    }
}

} // namespace
