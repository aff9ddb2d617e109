// On Windows the stop handle is a loopback socket, which any program on the
// machine can send to: only the program's own requests may reach it.
#include <gtest/gtest.h>

#include <winsock2.h>

#include "system/stop_signals.h"

namespace {

TEST(StopSignals, AStrangersDatagramDoesNotReachTheHandle) {
    const NativeSocket handle = InstallStopSignals({});
    ASSERT_NE(handle, kNoSocket);
    DrainStopHandle();
    sockaddr_in addr{};
    int len = sizeof addr;
    ASSERT_EQ(getsockname(static_cast<SOCKET>(handle), reinterpret_cast<sockaddr*>(&addr), &len), 0);

    const SOCKET stranger = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(stranger, INVALID_SOCKET);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sendto(stranger, "x", 1, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 1);
    closesocket(stranger);

    // The reader drops what does not come from the program's own sender.
    SocketWait wait{handle};
    int error = 0;
    EXPECT_EQ(WaitForSockets(&wait, 1, 300, error), 0);
    EXPECT_FALSE(wait.ready);
}

} // namespace
