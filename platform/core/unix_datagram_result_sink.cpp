#include "platform/core/unix_datagram_result_sink.h"

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/core/dispatcher_message.h"

std::string DispatcherSocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir = (runtime != nullptr && *runtime != '\0') ? runtime : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir + kDispatcherTitleUtf8;
}

namespace {

// The dispatcher "window exists" only as a socket of our own user: a socket
// planted by someone else, a link or a plain file gets no outcome.
bool IsOwnSocket(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

} // namespace

bool UnixDatagramResultSink::Post(std::uint32_t wParam, std::uint32_t lParam) {
    const std::string path = DispatcherSocketPath();
    sockaddr_un addr{};
    if (path.size() >= sizeof(addr.sun_path) || !IsOwnSocket(path)) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const DispatcherMessage::Datagram message = DispatcherMessage::PaymentResult({wParam, lParam}).Encode();
    // Like posting a window message: never wait for the receiver.
    const ssize_t sent = sendto(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    close(fd);
    return sent == static_cast<ssize_t>(message.size());
}
