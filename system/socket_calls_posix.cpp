// The socket calls on POSIX systems.
#include "system/socket_calls.h"

#include "system/internal/socket_system_calls.h"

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

sockaddr_in IPv4Address(std::uint32_t addressNetworkOrder, std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = addressNetworkOrder;
    addr.sin_port = htons(port);
    return addr;
}

// EINTR is no outcome: the call is simply made again.
template <class Call> TransferCall Retrying(Call call) {
    for (;;) {
        const ssize_t n = call();
        // Zero passes through as a count, which ResultOf reads as Closed; errno is kept only for a
        // failed call.
        if (n >= 0) return {n, 0};
        if (errno != EINTR) return {n, errno};
    }
}
} // namespace

int StartSockets() { return 0; }

NativeSocket OpenStreamSocket(int& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Success sets error to 0 here, while OpenBlockingStreamSocket leaves it untouched on success.
    error = fd < 0 ? errno : 0;
    return fd < 0 ? kNoSocket : fd;
}

void CloseSocket(NativeSocket socket) {
    if (socket != kNoSocket) ::close(Fd(socket));
}

int SystemInetPton(const char* text, void* address) { return inet_pton(AF_INET, text, address); }

int SystemConnect(NativeSocket socket, std::uint32_t addressNetworkOrder, std::uint16_t port) {
    const sockaddr_in addr = IPv4Address(addressNetworkOrder, port);
    return ::connect(Fd(socket), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
}

// A connect interrupted by a signal goes on in the background, so StartConnect reports EINTR as
// WouldBlock too, and ConnectOutcome tells the result later.
bool IsConnectInProgress(int error) { return error == EINPROGRESS || error == EINTR; }

// POSIX lets the two numbers differ, so both are tested.
bool IsWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

int ConnectOutcome(NativeSocket socket) {
    int error = 0;
    socklen_t len = sizeof error;
    // Reading SO_ERROR also clears it, so the outcome should be taken once and kept: a second call
    // would give 0 after a failed connect.
    if (::getsockopt(Fd(socket), SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
    return error;
}

NativeSocket OpenBlockingStreamSocket(int& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return kNoSocket;
    }
    return fd;
}

TransferCall SystemSend(NativeSocket socket, const char* data, std::size_t size) {
    // MSG_NOSIGNAL turns the SIGPIPE of a vanished peer into EPIPE. MSG_DONTWAIT keeps this one
    // call from waiting even on a blocking socket, such as one from ConnectToLoopback.
    return Retrying([&] { return ::send(Fd(socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT); });
}

TransferCall SystemReceive(NativeSocket socket, char* buffer, std::size_t size, bool peek) {
    const int flags = peek ? MSG_PEEK | MSG_DONTWAIT : MSG_DONTWAIT;
    return Retrying([&] { return ::recv(Fd(socket), buffer, size, flags); });
}

int ShutDownSending(NativeSocket socket) { return ::shutdown(Fd(socket), SHUT_WR) == 0 ? 0 : errno; }

void ResetAndClose(NativeSocket socket) {
    // Lingering switched on with a time of 0 makes close drop unsent data and send a reset. It
    // must be set before the close.
    const linger hard{1, 0};
    ::setsockopt(Fd(socket), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    CloseSocket(socket);
}

NativeSocket ListenOnLoopback(int port, int& boundPort, int& error) {
    const NativeSocket listener = OpenBlockingStreamSocket(error);
    if (listener == kNoSocket) return kNoSocket;
    const int fd = Fd(listener);
    // A restarted simulator must not wait for the old port's TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // IPv4Address takes the address in network order but the port in host order, hence htonl on
    // the first alone.
    sockaddr_in addr = IPv4Address(htonl(INADDR_LOOPBACK), static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        error = errno;
        ::close(fd);
        return kNoSocket;
    }
    // With port 0 the system chooses during bind, and addr still holds the 0; getsockname
    // overwrites it with the port really bound.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort = ntohs(addr.sin_port);
    return fd;
}

NativeSocket AcceptConnection(NativeSocket listener, std::string& peerHost, int& peerPort) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    // The flags apply to the new connection only. The listener from ListenOnLoopback is itself
    // blocking, so this call waits when no connection is pending.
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
        // A kNoSocket entry becomes descriptor -1, which poll passes over with revents 0, so it is
        // never ready.
        fds[i] = {Fd(waits[i].socket), static_cast<short>(waits[i].forWrite ? POLLOUT : POLLIN), 0};
        // Cleared before the wait, because the early returns below skip the loop that sets it.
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
    // Any event counts, not just the one asked for: poll also reports POLLERR and POLLHUP unasked,
    // so a failed connect wakes a wait for writing.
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
