// The few socket calls the client socket is built on, one thin function
// each, with the operating system's own error numbers. Everything above them
// (the state machine of TClientSocket) is the same on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using NativeSocket = std::intptr_t;
inline constexpr NativeSocket kNoSocket = -1;

enum class IoStatus {
    Done,       // bytes > 0 moved (or, for connect, connected at once)
    WouldBlock, // try again when the loop says it is ready (connect: in progress)
    Closed,     // receive: the peer closed in an orderly way
    Failed,     // error holds the system's number
};

struct IoResult {
    IoStatus status = IoStatus::Failed;
    std::size_t bytes = 0;
    int error = 0;
};

// Non-blocking, not inherited by child processes; kNoSocket with `error` set.
NativeSocket OpenStreamSocket(int& error);
void CloseSocket(NativeSocket socket);

// Numeric dotted IPv4 only; no name lookup is ever made.
bool ParseIPv4(const std::string& text, std::uint32_t& addressNetworkOrder);
IoResult StartConnect(NativeSocket socket, std::uint32_t addressNetworkOrder, std::uint16_t port);
// The outcome of a connect in progress once the socket is writable: 0 or an error number.
int ConnectOutcome(NativeSocket socket);

IoResult SendSome(NativeSocket socket, const char* data, std::size_t size);
IoResult ReceiveSome(NativeSocket socket, char* buffer, std::size_t size);
// One byte looked at and left in place: tells data from an orderly close or a reset.
IoResult PeekOne(NativeSocket socket);

// The system's error numbers the socket needs to tell apart.
int ConnectionRefusedError();
int InvalidArgumentError();
int BrokenPipeError();
// A send on a socket without a connection, and a send the system would not take now.
int NotConnectedError();
int WouldBlockError();
// The system's text for an error number.
std::string SystemErrorText(int code);
