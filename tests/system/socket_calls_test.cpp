// The socket calls on 127.0.0.1: the address parser, a connect started and
// finished, and what each send and receive returns, which the portable part
// makes of each system's own returns and error numbers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "system/socket_calls.h"

namespace {

constexpr int kWaitMs = 5000;

bool Ready(NativeSocket socket, bool forWrite) {
    SocketWait wait{socket, forWrite};
    int error = 0;
    return WaitForSockets(&wait, 1, kWaitMs, error) == 1 && wait.ready;
}

std::array<unsigned char, 4> BytesOf(std::uint32_t addressNetworkOrder) {
    std::array<unsigned char, 4> bytes{};
    std::memcpy(bytes.data(), &addressNetworkOrder, bytes.size());
    return bytes;
}

TEST(SocketCalls, ParseIPv4TakesDottedNumbersOnly) {
    struct Good {
        const char* text;
        std::array<unsigned char, 4> bytes; // as they stand in memory: network order
    };
    for (const Good& c : {Good{"127.0.0.1", {127, 0, 0, 1}}, Good{"192.168.1.254", {192, 168, 1, 254}},
                          Good{"0.0.0.0", {0, 0, 0, 0}}, Good{"255.255.255.255", {255, 255, 255, 255}}}) {
        std::uint32_t address = 0;
        ASSERT_TRUE(ParseIPv4(c.text, address)) << c.text;
        EXPECT_EQ(BytesOf(address), c.bytes) << c.text;
    }
    // No name is ever looked up, and a refusal leaves the address as it was.
    for (const char* bad : {"", "localhost", "256.0.0.1", "1.2.3.4.5", "::1", "1.2.3.x"}) {
        std::uint32_t address = 0x01020304;
        EXPECT_FALSE(ParseIPv4(bad, address)) << bad;
        EXPECT_EQ(address, 0x01020304u) << bad;
    }
}

// One connection made the way the client socket makes it, the listener's end
// taken: each call's result on both ends, from nothing waiting to the close.
TEST(SocketCalls, ConnectAndTransfersGiveTheirResults) {
    int port = 0, error = 0;
    const NativeSocket listener = ListenOnLoopback(0, port, error);
    ASSERT_NE(listener, kNoSocket) << error;
    const NativeSocket client = OpenStreamSocket(error);
    ASSERT_NE(client, kNoSocket) << error;
    std::uint32_t loopback = 0;
    ASSERT_TRUE(ParseIPv4("127.0.0.1", loopback));

    const IoResult started = StartConnect(client, loopback, static_cast<std::uint16_t>(port));
    ASSERT_NE(started.status, IoStatus::Failed) << started.error;
    ASSERT_TRUE(Ready(client, true));
    EXPECT_EQ(ConnectOutcome(client), 0);
    ASSERT_TRUE(Ready(listener, false));
    std::string host;
    int peerPort = 0;
    const NativeSocket server = AcceptConnection(listener, host, peerPort);
    ASSERT_NE(server, kNoSocket);
    EXPECT_EQ(host, "127.0.0.1");

    char buffer[16];
    EXPECT_EQ(ReceiveSome(client, buffer, sizeof buffer).status, IoStatus::WouldBlock);
    EXPECT_EQ(PeekOne(client).status, IoStatus::WouldBlock);

    const IoResult sent = SendSome(server, "abc", 3);
    EXPECT_EQ(sent.status, IoStatus::Done);
    EXPECT_EQ(sent.bytes, 3u);
    ASSERT_TRUE(Ready(client, false));
    const IoResult peeked = PeekOne(client);
    EXPECT_EQ(peeked.status, IoStatus::Done);
    EXPECT_EQ(peeked.bytes, 1u);
    const IoResult received = ReceiveSome(client, buffer, sizeof buffer);
    ASSERT_EQ(received.status, IoStatus::Done);
    EXPECT_EQ(std::string(buffer, received.bytes), "abc") << "the peek leaves the byte in place";

    EXPECT_EQ(ShutDownSending(server), 0);
    ASSERT_TRUE(Ready(client, false));
    EXPECT_EQ(PeekOne(client).status, IoStatus::Closed);
    EXPECT_EQ(ReceiveSome(client, buffer, sizeof buffer).status, IoStatus::Closed);

    CloseSocket(server);
    CloseSocket(client);
    CloseSocket(listener);
}

TEST(SocketCalls, ALoopbackConnectionIsMadeOrRefusedWithTheSystemsNumber) {
    int port = 0, error = 0;
    const NativeSocket listener = ListenOnLoopback(0, port, error);
    ASSERT_NE(listener, kNoSocket) << error;
    const NativeSocket client = ConnectToLoopback(port, error);
    ASSERT_NE(client, kNoSocket) << error;
    EXPECT_TRUE(Ready(listener, false));
    CloseSocket(client);
    CloseSocket(listener);

    // The port just given up has no listener now.
    EXPECT_EQ(ConnectToLoopback(port, error), kNoSocket);
    EXPECT_EQ(error, ConnectionRefusedError());
}

} // namespace
