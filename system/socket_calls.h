// The few socket calls the program and its tools are built on, one thin
// function each, with the operating system's own error numbers. What a
// call's return means is decided once (socket_calls.cpp); the system calls
// are the leaves'. Everything above them (the state machine of TClientSocket,
// the simulator's loops) is the same on every system.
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
    Failed,     // error holds the system's number (IsConnectionReset tells a reset)
};

struct IoResult {
    IoStatus status = IoStatus::Failed;
    std::size_t bytes = 0;
    int error = 0;
};

// Winsock must be started once per process before any socket exists; the
// calls below that make sockets start it themselves. Elsewhere there is
// nothing to do. 0, or the system's error number.
int StartSockets();

// Non-blocking, not inherited by child processes; kNoSocket with `error` set.
NativeSocket OpenStreamSocket(int& error);
void CloseSocket(NativeSocket socket);

// Numeric dotted IPv4 only; no name lookup is ever made.
bool ParseIPv4(const std::string& text, std::uint32_t& addressNetworkOrder);
IoResult StartConnect(NativeSocket socket, std::uint32_t addressNetworkOrder, std::uint16_t port);
// The outcome of a connect in progress once the socket is writable: 0 or an error number.
int ConnectOutcome(NativeSocket socket);
// A blocking connection to 127.0.0.1:port, made at once, for test clients;
// kNoSocket with `error` set.
NativeSocket ConnectToLoopback(int port, int& error);

// Never raises SIGPIPE: a vanished peer is a Failed result.
IoResult SendSome(NativeSocket socket, const char* data, std::size_t size);
IoResult ReceiveSome(NativeSocket socket, char* buffer, std::size_t size);
// One byte looked at and left in place: tells data from an orderly close or a reset.
IoResult PeekOne(NativeSocket socket);
// Shuts down the sending side; reading goes on. 0 or the system's error number.
int ShutDownSending(NativeSocket socket);
// Closes with SO_LINGER 0, so the peer sees a reset instead of an orderly close.
void ResetAndClose(NativeSocket socket);

// A listening socket on 127.0.0.1 (port 0: the system picks one), which
// boundPort then names. kNoSocket with `error` set.
NativeSocket ListenOnLoopback(int port, int& boundPort, int& error);
// The next connection, non-blocking and not inherited by child processes;
// kNoSocket when the client gave up before it was taken.
NativeSocket AcceptConnection(NativeSocket listener, std::string& peerHost, int& peerPort);

struct SocketWait {
    NativeSocket socket = kNoSocket;
    bool forWrite = false; // else readable (or closed, or failed)
    bool ready = false;    // set by WaitForSockets
};
// Waits up to timeoutMs (-1: no limit) until one of the sockets is ready.
// The number ready, 0 after the time (or an interrupted wait), -1 with error set.
int WaitForSockets(SocketWait* waits, std::size_t count, int timeoutMs, int& error);

// The error of a Failed result that says the peer reset (or, on Windows,
// aborted) the connection, as against any other failure.
bool IsConnectionReset(int error);
// The system's error numbers the socket needs to tell apart.
int ConnectionRefusedError();
int InvalidArgumentError();
int BrokenPipeError();
// A send on a socket without a connection, and a send the system would not take now.
int NotConnectedError();
int WouldBlockError();
// The system's text for an error number, without the number itself: on
// Windows in Windows-1250, elsewhere strerror's.
std::string SystemErrorText(int code);
