/*
 * Receives datagrams on a thread of its own and queues those that decode, with their time stamps,
 * for Take. The thread starts only when every step of the constructor succeeded, which is what
 * Bound reports. The queue is shared under m_, and cv_ wakes a waiting Take.
 */
#include "bench/dispatcher_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

// The nanosecond part may be negative: from 10.9 s to 12.1 s is 2 - 0.8 = 1.2.
double SecondsBetween(const timespec& from, const timespec& to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e9;
}

DispatcherSocket::DispatcherSocket(std::string path) : path_(std::move(path)) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its closing zero byte, so one that just fills sun_path is refused
    // too.
    if (path_.size() >= sizeof addr.sun_path) return;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    ::unlink(path_.c_str());
    const int one = 1;
    if (setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one) != 0 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || pipe2(stopPipe_, O_CLOEXEC) != 0) {
        return;
    }
    thread_ = std::thread([this] { Receive(); });
}

DispatcherSocket::~DispatcherSocket() {
    if (thread_.joinable()) {
        // The thread polls without a time limit, so only this byte is sure to wake it; the
        // descriptors are closed after the join because it uses them until then.
        const char stop = 1;
        (void)!write(stopPipe_[1], &stop, 1);
        thread_.join();
        ::unlink(path_.c_str());
    }
    for (int fd : {fd_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0) close(fd);
}

std::optional<PostedResult> DispatcherSocket::Take(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    // The predicate covers a result queued before the call and a wake-up without one; results
    // leave oldest first.
    if (!cv_.wait_for(lock, limit, [this] { return !posted_.empty(); })) return std::nullopt;
    PostedResult p = posted_.front();
    posted_.pop_front();
    return p;
}

void DispatcherSocket::Receive() {
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        // Checked before the socket, so a stop wins over datagrams still unread.
        if (fds[1].revents != 0) return;
        char data[64];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        iovec iov{data, sizeof data};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd_, &msg, 0);
        if (n < 0) continue;
        const auto message = DispatcherMessage::Decode(std::string_view(data, static_cast<std::size_t>(n)));
        if (!message) continue;
        PostedResult p;
        p.message = *message;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
                std::memcpy(&p.received, CMSG_DATA(c), sizeof p.received);
        if (p.received.tv_sec == 0) clock_gettime(CLOCK_REALTIME, &p.received); // no stamp: the next best moment
        {
            std::lock_guard lock(m_);
            posted_.push_back(p);
        }
        cv_.notify_one();
    }
}
