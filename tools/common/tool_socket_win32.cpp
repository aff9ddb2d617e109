/*
 * Carries out the tools' TCP calls over Winsock, with the socket handle kept in a signed
 * ToolSocket. StartSockets has to succeed before a socket can be made. After that, listening,
 * waiting, accepting and transfers follow one another, and a failing call's reason is fetched from
 * WSAGetLastError before another Winsock call can replace it. Both transfers limit their length
 * with Chunk and sort their result with Outcome.
 */
#include "tools/common/tool_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <vector>

#include "system/wide_text.h"

namespace {

// SOCKET is unsigned and INVALID_SOCKET has all bits set, so the cast to ToolSocket and back keeps
// it equal to kNoToolSocket (-1).
SOCKET Sock(ToolSocket socket) { return static_cast<SOCKET>(socket); }

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port));
    return addr;
}

// WSA_FLAG_NO_HANDLE_INHERIT: a child process started meanwhile must not
// keep a connection of ours open.
SOCKET NewStreamSocket() {
    // Unlike socket(), WSASocketW makes an overlapped socket only when asked to.
    return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

// Winsock leaves its error in WSAGetLastError, not errno, so this has to run straight after the
// transfer. A connection aborted on this side counts as Reset too, so callers handle both losses
// alike.
SocketIo Outcome(int n) {
    if (n > 0) return {SocketEnd::Data, static_cast<std::size_t>(n), 0};
    if (n == 0) return {SocketEnd::Closed, 0, 0};
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAEINTR) return {SocketEnd::WouldBlock, 0, error};
    if (error == WSAECONNRESET || error == WSAECONNABORTED) return {SocketEnd::Reset, 0, error};
    return {SocketEnd::Failed, 0, error};
}

// Winsock takes lengths as int, and a larger size could turn negative in the cast. A size of
// 3000000000 becomes 1073741824; the transfer then reports what it really moved, and the caller
// goes on from there.
int Chunk(std::size_t size) { return size > 1u << 30 ? 1 << 30 : static_cast<int>(size); }

} // namespace

bool StartSockets(std::string& error) {
    WSADATA data;
    const int result = WSAStartup(MAKEWORD(2, 2), &data);
    // WSAStartup returns its error directly; WSAGetLastError cannot be relied on before Winsock
    // has started.
    if (result != 0) error = "WSAStartup: " + SocketErrorText(result);
    return result == 0;
}

ToolSocket ListenOnLoopback(int port, int& boundPort, std::string& error) {
    const SOCKET s = NewStreamSocket();
    if (s == INVALID_SOCKET) {
        error = "socket: " + SocketErrorText(WSAGetLastError());
        return kNoToolSocket;
    }
    // Windows lets a second program bind a port in use with SO_REUSEADDR and
    // has no TIME_WAIT wait for a listener, so the port is taken exclusively.
    const BOOL on = TRUE;
    // Has to come before bind, which is where the claim on the port is made.
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in addr = Loopback(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + SocketErrorText(WSAGetLastError());
        closesocket(s);
        return kNoToolSocket;
    }
    if (listen(s, 8) != 0) {
        error = "listen: " + SocketErrorText(WSAGetLastError());
        closesocket(s);
        return kNoToolSocket;
    }
    int len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort = ntohs(addr.sin_port);
    return static_cast<ToolSocket>(s);
}

ToolSocket AcceptConnection(ToolSocket listener, std::string& peerHost, int& peerPort) {
    sockaddr_in peer{};
    int len = sizeof peer;
    const SOCKET s = accept(Sock(listener), reinterpret_cast<sockaddr*>(&peer), &len);
    if (s == INVALID_SOCKET) return kNoToolSocket;
    // accept takes no flags, so inheritance is switched off and non-blocking mode switched on in
    // separate steps afterwards.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
    peerHost = host;
    peerPort = ntohs(peer.sin_port);
    return static_cast<ToolSocket>(s);
}

ToolSocket ConnectToLoopback(int port, int& error) {
    const SOCKET s = NewStreamSocket();
    if (s == INVALID_SOCKET) {
        error = WSAGetLastError();
        return kNoToolSocket;
    }
    const sockaddr_in addr = Loopback(port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        error = WSAGetLastError();
        // The error is already saved, as closesocket may replace it.
        closesocket(s);
        return kNoToolSocket;
    }
    return static_cast<ToolSocket>(s);
}

SocketIo ToolReceive(ToolSocket socket, char* buffer, std::size_t size) {
    return Outcome(recv(Sock(socket), buffer, Chunk(size), 0));
}

SocketIo ToolSend(ToolSocket socket, const char* data, std::size_t size) {
    return Outcome(send(Sock(socket), data, Chunk(size), 0));
}

int ShutDownSending(ToolSocket socket) { return shutdown(Sock(socket), SD_SEND) == 0 ? 0 : WSAGetLastError(); }

void CloseToolSocket(ToolSocket socket) {
    if (socket != kNoToolSocket) closesocket(Sock(socket));
}

void ResetAndClose(ToolSocket socket) {
    const linger hard{1, 0};
    // Linger on with zero seconds: closing drops unsent data and sends a reset.
    setsockopt(Sock(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    CloseToolSocket(socket);
}

int WaitForSockets(SocketWait* waits, std::size_t count, int timeoutMs, int& error) {
    std::vector<WSAPOLLFD> fds(count);
    for (std::size_t i = 0; i < count; ++i) {
        fds[i].fd = Sock(waits[i].socket);
        fds[i].events = waits[i].forWrite ? POLLWRNORM : POLLRDNORM;
        fds[i].revents = 0;
        waits[i].ready = false;
    }
    const int ready = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
    if (ready == SOCKET_ERROR) {
        error = WSAGetLastError();
        return -1;
    }
    // Error and hang-up events count as ready even though only reading or writing was asked for;
    // the next transfer then shows what happened.
    for (std::size_t i = 0; i < count; ++i) waits[i].ready = fds[i].revents != 0;
    return ready;
}

std::string SocketErrorText(int error) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in the pointer,
    // hence the cast of &text. The buffer is ours to free with LocalFree once converted.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = length > 0 ? Utf8FromWide(std::wstring_view(text, length)) : std::string();
    if (text != nullptr) LocalFree(text);
    // System messages usually end in a full stop and a line break, which would split the tools'
    // one-line errors.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    // A number without a system text still gives something readable: 12345 would become "error
    // (12345)".
    if (out.empty()) out = "error";
    return out + " (" + std::to_string(error) + ")";
}
