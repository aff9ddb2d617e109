/*
 * Listens on loopback and plays the far end of one TCP connection at a time. Accept must succeed
 * before ReadFrame or Send can move bytes. Received bytes gather in pending_, from which ReadFrame
 * cuts frames, and Accept empties it for a new connection.
 */
#include "tests/window/loopback_peer.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
bool WaitReadable(int fd, std::chrono::steady_clock::time_point end) {
    for (;;) {
        // Worked out anew on each pass, so a poll interrupted by a signal does not lengthen the
        // wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // Clamped at 0 because poll takes a negative timeout as endless.
        const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}
} // namespace

LoopbackPeer::LoopbackPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname below reads the choice back.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listener_);
        listener_ = -1;
        return;
    }
    port_ = ntohs(addr.sin_port);
}

LoopbackPeer::~LoopbackPeer() {
    if (connection_ >= 0) ::close(connection_);
    if (listener_ >= 0) ::close(listener_);
}

bool LoopbackPeer::Accept(std::chrono::milliseconds limit) {
    if (!WaitReadable(listener_, std::chrono::steady_clock::now() + limit)) return false;
    // Reached only once a connection waits, so a timeout keeps the old one and its unread bytes.
    if (connection_ >= 0) ::close(connection_);
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    pending_.clear();
    return connection_ >= 0;
}

bool LoopbackPeer::ConnectionWaiting() {
    pollfd p{listener_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

std::string LoopbackPeer::ReadFrame(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (connection_ >= 0) {
        const auto etx = pending_.find('\x03');
        if (etx != std::string::npos) {
            std::string frame = pending_.substr(0, etx + 1);
            // Bytes past the ETX stay for the next call: "A\x03B" yields two bytes and leaves "B".
            pending_.erase(0, etx + 1);
            return frame;
        }
        if (!WaitReadable(connection_, end)) break;
        char buf[4096];
        const ssize_t n = ::recv(connection_, buf, sizeof buf, 0);
        if (n <= 0) break;
        pending_.append(buf, static_cast<std::size_t>(n));
    }
    return {};
}

bool LoopbackPeer::Send(const std::string& bytes) {
    std::size_t done = 0;
    while (connection_ >= 0 && done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(connection_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return done == bytes.size();
}
