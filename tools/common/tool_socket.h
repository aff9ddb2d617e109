// The few TCP calls the tools make, one thin function each over POSIX sockets
// or Winsock (tool_socket_posix.cpp, tool_socket_win32.cpp), so the
// simulator's loops read the same on both systems. Errors come back as the
// cases the tools tell apart, with the system's own number for the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using ToolSocket = std::intptr_t;
inline constexpr ToolSocket kNoToolSocket = -1;

// Winsock must be started once per process; elsewhere there is nothing to do.
bool StartSockets(std::string& error);

// A listening socket on 127.0.0.1 (port 0: the system picks one); boundPort
// says which. kNoToolSocket with error set on failure.
ToolSocket ListenOnLoopback(int port, int& boundPort, std::string& error);
// The next connection, non-blocking and not inherited by child processes;
// kNoToolSocket when the client gave up before it was taken.
ToolSocket AcceptConnection(ToolSocket listener, std::string& peerHost, int& peerPort);
// A blocking connection to 127.0.0.1:port, for test clients.
ToolSocket ConnectToLoopback(int port, int& error);

enum class SocketEnd {
    Data,       // bytes moved
    WouldBlock, // nothing now; wait until ready
    Closed,     // receive: the peer closed in an orderly way
    Reset,      // the peer reset the connection
    Failed,     // error holds the system's number
};
struct SocketIo {
    SocketEnd end = SocketEnd::Failed;
    std::size_t bytes = 0;
    int error = 0;
};

SocketIo ToolReceive(ToolSocket socket, char* buffer, std::size_t size);
// Never raises SIGPIPE: a vanished peer is an error result.
SocketIo ToolSend(ToolSocket socket, const char* data, std::size_t size);
// Shuts down the sending side; reading goes on. 0 or the system's error number.
int ShutDownSending(ToolSocket socket);
void CloseToolSocket(ToolSocket socket);
// Closes with SO_LINGER 0, so the peer sees a reset instead of an orderly close.
void ResetAndClose(ToolSocket socket);

struct SocketWait {
    ToolSocket socket = kNoToolSocket;
    bool forWrite = false; // else readable (or closed, or failed)
    bool ready = false;    // set by WaitForSockets
};
// Waits up to timeoutMs (-1: no limit) until one of the sockets is ready.
// The number ready, 0 after the time (or an interrupted wait), -1 with error set.
int WaitForSockets(SocketWait* waits, std::size_t count, int timeoutMs, int& error);

std::string SocketErrorText(int error);
