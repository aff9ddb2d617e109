// The socket calls on Windows: Winsock, non-blocking, with Winsock's own
// error numbers (10061 for a refused connection, 10054 for a reset, ...).
#include "system/socket_calls.h"

// Winsock before windows.h, which would otherwise bring in the older winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <climits>
#include <vector>

#include "system/internal/socket_system_calls.h"
#include "system/wide_text.h"

namespace {

SOCKET Sock(NativeSocket s) { return static_cast<SOCKET>(s); }

sockaddr_in IPv4Address(std::uint32_t addressNetworkOrder, u_short port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = addressNetworkOrder;
    addr.sin_port = htons(port);
    return addr;
}

// WSA_FLAG_NO_HANDLE_INHERIT: a child process started meanwhile must not
// keep a connection of ours open. Blocking until made otherwise. Winsock is
// started first; INVALID_SOCKET with `error` set when either fails.
SOCKET NewStreamSocket(int& error) {
    error = StartSockets();
    if (error != 0) return INVALID_SOCKET;
    const SOCKET s =
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) error = WSAGetLastError();
    return s;
}

bool MakeNonBlocking(SOCKET s) {
    u_long nonBlocking = 1;
    return ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
}

// One call moves at most what an int can count.
int Clamp(std::size_t size) { return static_cast<int>(size > INT_MAX ? INT_MAX : size); }

TransferCall FromCall(int n) { return {n, n < 0 ? WSAGetLastError() : 0}; }

} // namespace

// Once per process; never cleaned up, as sockets may live until exit.
int StartSockets() {
    static const int error = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return error;
}

NativeSocket OpenStreamSocket(int& error) {
    const SOCKET s = NewStreamSocket(error);
    if (s == INVALID_SOCKET) return kNoSocket;
    if (!MakeNonBlocking(s)) {
        error = WSAGetLastError();
        closesocket(s);
        return kNoSocket;
    }
    return static_cast<NativeSocket>(s);
}

void CloseSocket(NativeSocket socket) {
    if (socket != kNoSocket) closesocket(Sock(socket));
}

int SystemInetPton(const char* text, void* address) { return inet_pton(AF_INET, text, address); }

int SystemConnect(NativeSocket socket, std::uint32_t addressNetworkOrder, std::uint16_t port) {
    const sockaddr_in addr = IPv4Address(addressNetworkOrder, port);
    return connect(Sock(socket), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : WSAGetLastError();
}

bool IsConnectInProgress(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }

bool IsWouldBlock(int error) { return error == WSAEWOULDBLOCK; }

int ConnectOutcome(NativeSocket socket) {
    int error = 0;
    int len = sizeof error;
    if (getsockopt(Sock(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0)
        return WSAGetLastError();
    return error;
}

NativeSocket OpenBlockingStreamSocket(int& error) {
    const SOCKET s = NewStreamSocket(error);
    return s == INVALID_SOCKET ? kNoSocket : static_cast<NativeSocket>(s);
}

TransferCall SystemSend(NativeSocket socket, const char* data, std::size_t size) {
    return FromCall(send(Sock(socket), data, Clamp(size), 0));
}

TransferCall SystemReceive(NativeSocket socket, char* buffer, std::size_t size, bool peek) {
    return FromCall(recv(Sock(socket), buffer, Clamp(size), peek ? MSG_PEEK : 0));
}

int ShutDownSending(NativeSocket socket) { return shutdown(Sock(socket), SD_SEND) == 0 ? 0 : WSAGetLastError(); }

void ResetAndClose(NativeSocket socket) {
    const linger hard{1, 0};
    setsockopt(Sock(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    CloseSocket(socket);
}

NativeSocket ListenOnLoopback(int port, int& boundPort, int& error) {
    const SOCKET s = NewStreamSocket(error);
    if (s == INVALID_SOCKET) return kNoSocket;
    // Windows lets a second program bind a port in use with SO_REUSEADDR and
    // has no TIME_WAIT wait for a listener, so the port is taken exclusively.
    const BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in addr = IPv4Address(htonl(INADDR_LOOPBACK), static_cast<u_short>(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 8) != 0) {
        error = WSAGetLastError();
        closesocket(s);
        return kNoSocket;
    }
    int len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort = ntohs(addr.sin_port);
    return static_cast<NativeSocket>(s);
}

NativeSocket AcceptConnection(NativeSocket listener, std::string& peerHost, int& peerPort) {
    sockaddr_in peer{};
    int len = sizeof peer;
    const SOCKET s = accept(Sock(listener), reinterpret_cast<sockaddr*>(&peer), &len);
    if (s == INVALID_SOCKET) return kNoSocket;
    // Kept from child processes, as every socket of ours is.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    MakeNonBlocking(s);
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
    peerHost = host;
    peerPort = ntohs(peer.sin_port);
    return static_cast<NativeSocket>(s);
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
    for (std::size_t i = 0; i < count; ++i) waits[i].ready = fds[i].revents != 0;
    return ready;
}

// An abort is what Windows reports when its own side gave up the connection.
bool IsConnectionReset(int error) { return error == WSAECONNRESET || error == WSAECONNABORTED; }

int ConnectionRefusedError() { return WSAECONNREFUSED; }
int InvalidArgumentError() { return WSAEINVAL; }
// What Windows itself reports for a send to a peer that has gone.
int BrokenPipeError() { return WSAECONNRESET; }
int NotConnectedError() { return WSAENOTCONN; }
int WouldBlockError() { return WSAEWOULDBLOCK; }

std::string SystemErrorText(int code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                           FORMAT_MESSAGE_MAX_WIDTH_MASK,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (length != 0 && text != nullptr) out = Cp1250FromWide(std::wstring_view(text, length));
    if (text != nullptr) LocalFree(text);
    // The system's texts end in a full stop and blanks; the caller adds its own words after it.
    while (!out.empty() && (out.back() == ' ' || out.back() == '\r' || out.back() == '\n' || out.back() == '.'))
        out.pop_back();
    if (out.empty()) out = "Unknown error";
    return out;
}
