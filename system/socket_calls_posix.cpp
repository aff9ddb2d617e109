// The socket calls on POSIX systems.
#include "system/socket_calls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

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

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    return addr;
}

// EINTR is no outcome: the call is simply made again.
template <class Call> ssize_t Retrying(Call call) {
    for (;;) {
        const ssize_t n = call();
        if (n >= 0 || errno != EINTR) return n;
    }
}
} // namespace

int StartSockets() { return 0; }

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

NativeSocket ConnectToLoopback(int port, int& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return kNoSocket;
    }
    const sockaddr_in addr = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        error = errno;
        ::close(fd);
        return kNoSocket;
    }
    return fd;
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

int ShutDownSending(NativeSocket socket) { return ::shutdown(Fd(socket), SHUT_WR) == 0 ? 0 : errno; }

void ResetAndClose(NativeSocket socket) {
    const linger hard{1, 0};
    ::setsockopt(Fd(socket), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    CloseSocket(socket);
}

NativeSocket ListenOnLoopback(int port, int& boundPort, int& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return kNoSocket;
    }
    // A restarted simulator must not wait for the old port's TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr = Loopback(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        error = errno;
        ::close(fd);
        return kNoSocket;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort = ntohs(addr.sin_port);
    return fd;
}

NativeSocket AcceptConnection(NativeSocket listener, std::string& peerHost, int& peerPort) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(Fd(listener), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return kNoSocket;
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
    peerHost = host;
    peerPort = ntohs(peer.sin_port);
    return fd;
}

int WaitForSockets(SocketWait* waits, std::size_t count, int timeoutMs, int& error) {
    std::vector<pollfd> fds(count);
    for (std::size_t i = 0; i < count; ++i) {
        fds[i] = {Fd(waits[i].socket), static_cast<short>(waits[i].forWrite ? POLLOUT : POLLIN), 0};
        waits[i].ready = false;
    }
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0) {
        // A signal (a stop request among them) ends the wait early; the
        // caller looks at what is ready and waits again.
        if (errno == EINTR) return 0;
        error = errno;
        return -1;
    }
    for (std::size_t i = 0; i < count; ++i) waits[i].ready = fds[i].revents != 0;
    return ready;
}

bool IsConnectionReset(int error) { return error == ECONNRESET; }

int ConnectionRefusedError() { return ECONNREFUSED; }
int InvalidArgumentError() { return EINVAL; }
int BrokenPipeError() { return EPIPE; }
int NotConnectedError() { return ENOTCONN; }
int WouldBlockError() { return EWOULDBLOCK; }

std::string SystemErrorText(int code) { return std::strerror(code); }
