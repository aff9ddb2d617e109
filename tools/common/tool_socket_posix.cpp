/*
 * Carries out the tools' TCP calls with POSIX sockets, where a ToolSocket is the file descriptor
 * itself. ListenOnLoopback makes the listener, WaitForSockets tells when it or a connection can go
 * on, and AcceptConnection, ToolReceive and ToolSend then make one attempt each. Both transfers
 * pass their result through Outcome, which sorts errno into the cases callers act on. No state is
 * kept between calls.
 */
#include "tools/common/tool_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

int Fd(ToolSocket socket) { return static_cast<int>(socket); }

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    return addr;
}

// Has to run straight after the system call, since it reads errno. An interrupted call counts as
// WouldBlock: nothing moved, and the caller can try again.
SocketIo Outcome(ssize_t n) {
    if (n > 0) return {SocketEnd::Data, static_cast<std::size_t>(n), 0};
    if (n == 0) return {SocketEnd::Closed, 0, 0};
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {SocketEnd::WouldBlock, 0, errno};
    if (errno == ECONNRESET) return {SocketEnd::Reset, 0, errno};
    return {SocketEnd::Failed, 0, errno};
}

} // namespace

bool StartSockets(std::string&) { return true; }

ToolSocket ListenOnLoopback(int port, int& boundPort, std::string& error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return kNoToolSocket;
    }
    // A restarted simulator must not wait for the old port's TIME_WAIT.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr = Loopback(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        close(fd);
        return kNoToolSocket;
    }
    if (listen(fd, 8) != 0) {
        error = std::string("listen: ") + std::strerror(errno);
        close(fd);
        return kNoToolSocket;
    }
    socklen_t len = sizeof addr;
    // For port 0 this fetches the port the system picked, say 40123; ntohs below brings it back to
    // host byte order.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort = ntohs(addr.sin_port);
    return fd;
}

ToolSocket AcceptConnection(ToolSocket listener, std::string& peerHost, int& peerPort) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    // Both flags are set as the descriptor is made, so a child process started meanwhile cannot
    // inherit it. The listener itself blocks: wait until it is readable before calling.
    const int fd = accept4(Fd(listener), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return kNoToolSocket;
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
    peerHost = host;
    peerPort = ntohs(peer.sin_port);
    return fd;
}

ToolSocket ConnectToLoopback(int port, int& error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return kNoToolSocket;
    }
    const sockaddr_in addr = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // Saved before close, which may change errno.
        error = errno;
        close(fd);
        return kNoToolSocket;
    }
    return fd;
}

SocketIo ToolReceive(ToolSocket socket, char* buffer, std::size_t size) {
    return Outcome(recv(Fd(socket), buffer, size, 0));
}

SocketIo ToolSend(ToolSocket socket, const char* data, std::size_t size) {
    // With MSG_NOSIGNAL a vanished peer can give EPIPE, which Outcome returns as Failed. Fewer
    // than size bytes may be taken; the rest is left to the caller.
    return Outcome(send(Fd(socket), data, size, MSG_NOSIGNAL));
}

int ShutDownSending(ToolSocket socket) { return shutdown(Fd(socket), SHUT_WR) == 0 ? 0 : errno; }

void CloseToolSocket(ToolSocket socket) {
    if (socket != kNoToolSocket) close(Fd(socket));
}

void ResetAndClose(ToolSocket socket) {
    const linger hard{1, 0};
    setsockopt(Fd(socket), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    CloseToolSocket(socket);
}

int WaitForSockets(SocketWait* waits, std::size_t count, int timeoutMs, int& error) {
    std::vector<pollfd> fds(count);
    for (std::size_t i = 0; i < count; ++i) {
        fds[i] = {Fd(waits[i].socket), static_cast<short>(waits[i].forWrite ? POLLOUT : POLLIN), 0};
        waits[i].ready = false;
    }
    const int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0) {
        // A signal ended the wait. The ready flags are already cleared, so the caller sees an
        // empty round.
        if (errno == EINTR) return 0;
        error = errno;
        return -1;
    }
    // POLLERR and POLLHUP come unasked and count too, so a broken connection wakes the loop and
    // its next transfer can report the error.
    for (std::size_t i = 0; i < count; ++i) waits[i].ready = fds[i].revents != 0;
    return ready;
}

std::string SocketErrorText(int error) { return std::strerror(error); }
