// The few BSD socket calls the tests' own peers use, on POSIX and on
// Winsock alike: descriptors are ints on both (Winsock's handles fit), and
// the calls that differ get one name here.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

namespace test_sockets {
inline bool Started() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
// > 0 when fd is readable (or closed) within the time.
inline int PollReadable(int fd, int timeoutMs) {
    WSAPOLLFD p{static_cast<SOCKET>(fd), POLLRDNORM, 0};
    return WSAPoll(&p, 1, timeoutMs);
}
inline void Close(int fd) { closesocket(static_cast<SOCKET>(fd)); }
inline int OpenTcp() {
    Started();
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
inline int AcceptOne(int listener) {
    const SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
inline constexpr int kNoSignal = 0;
// The socket's close then sends a reset instead of an orderly end.
inline void ResetOnClose(int fd) {
    linger hard{1, 0};
    setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
}
} // namespace test_sockets
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_sockets {
// > 0 when fd is readable (or closed) within the time.
inline int PollReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs);
}
inline void Close(int fd) { ::close(fd); }
inline int OpenTcp() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
inline int AcceptOne(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
inline constexpr int kNoSignal = MSG_NOSIGNAL;
// The socket's close then sends a reset instead of an orderly end.
inline void ResetOnClose(int fd) {
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}
} // namespace test_sockets
#endif
