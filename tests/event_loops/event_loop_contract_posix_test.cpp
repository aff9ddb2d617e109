// The cases of the contract that hold on POSIX systems alone: Wine reports a
// reset as an orderly close with error 0.
#include <sys/socket.h>

#include <cerrno>

#include "components/client_socket.h"
#include "event_loops/loop_contract.h"
#include "support/loopback_peer.h"

TEST_P(PlatformContract, ResetIsReportedAsAnErrorWithTheSystemsCode) {
    LoopbackPeer peer;
    TClientSocket socket("ClientSocket1");
    int error = 0;
    bool read = false;
    socket.OnError = [&](TObject*, TCustomWinSocket*, TErrorEvent, int& code) {
        error = code;
        code = 0;
    };
    socket.OnRead = [&](TObject*, TCustomWinSocket*) { read = true; };
    socket.Address = "127.0.0.1";
    socket.Port = peer.Port();
    socket.Open();
    ASSERT_TRUE(PumpUntil([&] { return socket.Active(); }));
    ASSERT_TRUE(peer.Accept());
    linger hard{1, 0};
    ::setsockopt(peer.AcceptedFd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    peer.CloseAccepted();
    ASSERT_TRUE(PumpUntil([&] { return error != 0; }));
    EXPECT_EQ(error, ECONNRESET);
    EXPECT_FALSE(read);
    EXPECT_FALSE(socket.Active());
}
