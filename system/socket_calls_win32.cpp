// The socket calls on Windows: Winsock, non-blocking, with Winsock's own
// error numbers (10061 for a refused connection, 10054 for a reset, ...).
#include "system/socket_calls.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <climits>

#include "system/wide_text.h"

namespace {

SOCKET Sock(NativeSocket s) { return static_cast<SOCKET>(s); }

// Once per process; never cleaned up, as sockets may live until exit.
int StartWinsock() {
    static const int error = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return error;
}

// One call moves at most what an int can count.
int Clamp(std::size_t size) { return static_cast<int>(size > INT_MAX ? INT_MAX : size); }

IoResult FromCall(int n) {
    IoResult r;
    if (n > 0) {
        r.status = IoStatus::Done;
        r.bytes = static_cast<std::size_t>(n);
    } else if (n == 0) {
        r.status = IoStatus::Closed;
    } else if (const int error = WSAGetLastError(); error == WSAEWOULDBLOCK) {
        r.status = IoStatus::WouldBlock;
    } else {
        r.status = IoStatus::Failed;
        r.error = error;
    }
    return r;
}

} // namespace

NativeSocket OpenStreamSocket(int& error) {
    error = StartWinsock();
    if (error != 0) return kNoSocket;
    // Not inherited by child processes.
    const SOCKET s =
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        error = WSAGetLastError();
        return kNoSocket;
    }
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        error = WSAGetLastError();
        closesocket(s);
        return kNoSocket;
    }
    return static_cast<NativeSocket>(s);
}

void CloseSocket(NativeSocket socket) {
    if (socket != kNoSocket) closesocket(Sock(socket));
}

bool ParseIPv4(const std::string& text, std::uint32_t& addressNetworkOrder) {
    // inet_pton is Winsock's: it needs Winsock started even for pure parsing.
    if (StartWinsock() != 0) return false;
    in_addr addr{};
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1) return false;
    addressNetworkOrder = addr.s_addr;
    return true;
}

IoResult StartConnect(NativeSocket socket, std::uint32_t addressNetworkOrder, std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = addressNetworkOrder;
    IoResult r;
    if (connect(Sock(socket), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        r.status = IoStatus::Done;
    } else if (const int error = WSAGetLastError(); error == WSAEWOULDBLOCK || error == WSAEINPROGRESS) {
        r.status = IoStatus::WouldBlock;
    } else {
        r.status = IoStatus::Failed;
        r.error = error;
    }
    return r;
}

int ConnectOutcome(NativeSocket socket) {
    int error = 0;
    int len = sizeof error;
    if (getsockopt(Sock(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0)
        return WSAGetLastError();
    return error;
}

IoResult SendSome(NativeSocket socket, const char* data, std::size_t size) {
    IoResult r = FromCall(send(Sock(socket), data, Clamp(size), 0));
    if (r.status == IoStatus::Closed) {
        r.status = IoStatus::Failed; // a send that moves nothing is no success
        r.error = WSAECONNRESET;
    }
    return r;
}

IoResult ReceiveSome(NativeSocket socket, char* buffer, std::size_t size) {
    return FromCall(recv(Sock(socket), buffer, Clamp(size), 0));
}

IoResult PeekOne(NativeSocket socket) {
    char probe;
    return FromCall(recv(Sock(socket), &probe, 1, MSG_PEEK));
}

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
