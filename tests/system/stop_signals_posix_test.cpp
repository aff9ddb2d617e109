// The signals themselves: each one chosen is a request, not the end of the
// process, and an ignored SIGPIPE ends nothing.
#include <gtest/gtest.h>

#include <csignal>

#include "system/stop_signals.h"

namespace {

bool Readable(NativeSocket handle, int timeoutMs) {
    SocketWait wait{handle};
    int error = 0;
    return WaitForSockets(&wait, 1, timeoutMs, error) == 1 && wait.ready;
}

TEST(StopSignals, EachChosenSignalIsARequest) {
    const NativeSocket handle = InstallStopSignals({.hangUp = true, .ignoreBrokenPipe = true});
    ASSERT_NE(handle, kNoSocket);
    DrainStopHandle(); // quiet, whatever ran before in this process
    std::raise(SIGPIPE);
    EXPECT_FALSE(Readable(handle, 0)) << "SIGPIPE is ignored, not a request";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::raise(signal);
        EXPECT_TRUE(StopSignalled()) << signal;
        EXPECT_TRUE(Readable(handle, 5000)) << signal;
        DrainStopHandle();
        EXPECT_FALSE(Readable(handle, 0)) << signal;
    }
}

} // namespace
