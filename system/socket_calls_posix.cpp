// The socket calls on POSIX systems.
#include "system/socket_calls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
int Fd(NativeSocket s) { return static_cast<int>(s); }

IoResult FromCall(ssize_t n) {
    IoResult r;
    if (n > 0) {
        r.status = IoStatus::Done;
        r.bytes = static_cast<std::size_t>(n);
    } else if (n == 0) {
        r.status = IoStatus::Closed;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        r.status = IoStatus::WouldBlock;
    } else {
        r.status = IoStatus::Failed;
        r.error = errno;
    }
    return r;
}

// EINTR is no outcome: the call is simply made again.
template <class Call> ssize_t Retrying(Call call) {
    for (;;) {
        const ssize_t n = call();
        if (n >= 0 || errno != EINTR) return n;
    }
}
} // namespace

NativeSocket OpenStreamSocket(int& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    error = fd < 0 ? errno : 0;
    return fd < 0 ? kNoSocket : fd;
}

void CloseSocket(NativeSocket socket) {
    if (socket != kNoSocket) ::close(Fd(socket));
}

bool ParseIPv4(const std::string& text, std::uint32_t& addressNetworkOrder) {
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
    if (::connect(Fd(socket), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        r.status = IoStatus::Done;
    } else if (errno == EINPROGRESS || errno == EINTR) {
        r.status = IoStatus::WouldBlock;
    } else {
        r.status = IoStatus::Failed;
        r.error = errno;
    }
    return r;
}

int ConnectOutcome(NativeSocket socket) {
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(Fd(socket), SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
    return error;
}

IoResult SendSome(NativeSocket socket, const char* data, std::size_t size) {
    const ssize_t n = Retrying([&] { return ::send(Fd(socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT); });
    IoResult r = FromCall(n);
    if (r.status == IoStatus::Closed) {
        r.status = IoStatus::Failed; // a send that moves nothing is no success
        r.error = EPIPE;
    }
    return r;
}

IoResult ReceiveSome(NativeSocket socket, char* buffer, std::size_t size) {
    return FromCall(Retrying([&] { return ::recv(Fd(socket), buffer, size, MSG_DONTWAIT); }));
}

IoResult PeekOne(NativeSocket socket) {
    char probe;
    return FromCall(Retrying([&] { return ::recv(Fd(socket), &probe, 1, MSG_PEEK | MSG_DONTWAIT); }));
}

int ConnectionRefusedError() { return ECONNREFUSED; }
int InvalidArgumentError() { return EINVAL; }
int BrokenPipeError() { return EPIPE; }
int NotConnectedError() { return ENOTCONN; }
int WouldBlockError() { return EWOULDBLOCK; }

std::string SystemErrorText(int code) { return std::strerror(code); }
