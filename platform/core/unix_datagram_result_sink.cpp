#include "platform/core/unix_datagram_result_sink.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/core/dispatcher_message.h"
#include "platform/cp1250.h"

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

ResultDelivery UnixDatagramResultSink::Post(std::uint32_t wParam, std::uint32_t lParam) {
    const std::string path = DispatcherSocketPath();
    // The detail goes to the log, which is Windows-1250.
    const std::string shown = "socket \"" + Utf8ToCp1250(path) + "\"";
    sockaddr_un addr{};
    if (path.size() >= sizeof(addr.sun_path)) return {false, shown + " path too long"};
    if (!IsOwnSocket(path)) return {false, "no dispatcher " + shown + " of this user"};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return {false, "no socket (error " + std::to_string(errno) + ")"};
    const DispatcherMessage::Datagram message = DispatcherMessage::PaymentResult({wParam, lParam}).Encode();
    // Like posting a window message: never wait for the receiver.
    const ssize_t sent = sendto(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int error = errno;
    close(fd);
    if (sent == static_cast<ssize_t>(message.size())) return {true, "datagram taken by " + shown};
    return {false, "datagram to " + shown + " not taken (error " + std::to_string(error) + ")"};
}
