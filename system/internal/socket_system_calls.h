// The per-system leaves under the portable socket calls (system/socket_calls.cpp):
// each is one system call, or the answer to a question only the system's own
// error numbers can give. For the leaves and system/socket_calls.cpp alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "system/socket_calls.h"

// What one send or receive call gave: the count it returned (negative when
// it failed) and, when it failed, the system's error number.
struct TransferCall {
    std::ptrdiff_t count = -1;
    int error = 0;
};

// inet_pton for IPv4: 1 when the text is a dotted address, which is then
// written to the four bytes at `address` in network byte order. The system's
// own parser, so each system accepts what it always has. Needs StartSockets first.
int SystemInetPton(const char* text, void* address);
// connect() to the address (network byte order) and port (host byte order):
// 0 or the system's error number.
int SystemConnect(NativeSocket socket, std::uint32_t addressNetworkOrder, std::uint16_t port);
// A blocking stream socket, not inherited by child processes; kNoSocket with `error` set.
NativeSocket OpenBlockingStreamSocket(int& error);
// Whether a non-blocking connect that failed with `error` goes on in the background.
bool IsConnectInProgress(int error);
// Whether a send or receive that failed with `error` would have had to wait.
bool IsWouldBlock(int error);

// One send, never raising SIGPIPE, never waiting; at most what one call can count.
TransferCall SystemSend(NativeSocket socket, const char* data, std::size_t size);
// One receive (with `peek` the bytes stay in place), never waiting.
TransferCall SystemReceive(NativeSocket socket, char* buffer, std::size_t size, bool peek);
