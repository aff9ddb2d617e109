// The dispatcher as a Unix datagram socket (system/dispatcher_socket.h).
#include "system/payment_result.h"

#include "system/dispatcher_socket.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "protocol/notation.h"
#include "shared/cp1250.h"
#include "shared/dispatcher_message.h"

std::string DispatcherSocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir = (runtime != nullptr && *runtime != '\0') ? runtime : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir + kDispatcherTitleUtf8;
}

namespace {

// How long a post waits for room in the dispatcher's queue. A dispatcher
// busy with a burst of runs reads its queue within moments; one that never
// reads must not hold the run up for longer than this.
constexpr std::chrono::milliseconds kWaitForRoom{2000};

// The dispatcher "window exists" only as a socket of our own user: a socket
// planted by someone else, a link or a plain file gets no outcome.
bool IsOwnSocket(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

class Socket {
public:
    Socket() : fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string Seconds(std::chrono::steady_clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
    return text;
}

// Posts to DispatcherSocketPath() as it is at each post.
class UnixDatagramResultSink : public PaymentResultSink {
public:
    ResultDelivery Post(std::uint32_t wParam, std::uint32_t lParam) override;
};

} // namespace

PaymentResultSink& DefaultPaymentResultSink() {
    static UnixDatagramResultSink sink;
    return sink;
}

ResultDelivery UnixDatagramResultSink::Post(std::uint32_t wParam, std::uint32_t lParam) {
    const std::string path = DispatcherSocketPath();
    // The detail goes to the log, which is Windows-1250.
    // The path comes from the environment: in the log's notation, it can
    // neither end the line nor hold another line's start.
    const std::string shown = "socket \"" + KonvertOneToOne(Utf8ToCp1250(path)) + "\"";
    sockaddr_un addr{};
    if (path.size() >= sizeof(addr.sun_path)) return {false, shown + " path too long"};
    if (!IsOwnSocket(path)) return {false, "no dispatcher " + shown + " of this user"};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    const Socket fd;
    if (fd.get() < 0) return {false, "no socket (error " + std::to_string(errno) + ")"};
    // Connected, the socket can be polled for room in the dispatcher's queue:
    // a datagram socket whose receiver's queue is full refuses at once
    // (EAGAIN), and the outcome would be lost to a moment's backlog.
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return {false, "datagram to " + shown + " not taken (error " + std::to_string(errno) + ")"};
    const DispatcherMessage::Datagram message = DispatcherMessage::PaymentResult({wParam, lParam}).Encode();
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + kWaitForRoom;
    bool waited = false;
    for (;;) {
        const ssize_t sent = send(fd.get(), message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(message.size())) {
            if (!waited) return {true, "datagram taken by " + shown};
            return {true, "datagram taken by " + shown + " after waiting " +
                              Seconds(std::chrono::steady_clock::now() - start) + " for room"};
        }
        const int error = sent < 0 ? errno : EMSGSIZE;
        if (error == EINTR) continue;
        if (error != EAGAIN && error != EWOULDBLOCK)
            return {false, "datagram to " + shown + " not taken (error " + std::to_string(error) + ")"};
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return {false,
                    "datagram to " + shown + " not taken: no room in its queue after waiting " + Seconds(now - start)};
        waited = true;
        pollfd room{fd.get(), POLLOUT, 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        poll(&room, 1, static_cast<int>(left.count()));
    }
}
