#include "tools/dispatcher/socket_file_posix.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    if (path.size() >= sizeof(addr.sun_path)) return false;
    addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A socket file outlives the process that bound it; one that nobody reads
// any more refuses a connect, a live one accepts it.
bool SomeoneListens(const sockaddr_un& addr) {
    const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool live = connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(probe);
    return live;
}

} // namespace

DispatcherSocket::~DispatcherSocket() {
    if (fd_ < 0) return;
    close(fd_);
    // Only the file we made: another listener may have replaced it meanwhile.
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) unlink(path_.c_str());
}

bool DispatcherSocket::Bind(const std::string& path, std::string& error) {
    sockaddr_un addr{};
    if (!FillAddress(path, addr)) {
        error = "the path '" + path + "' is too long for a Unix socket";
        return false;
    }

    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
            error = "'" + path + "' exists and is not a socket of this user; leaving it alone";
            return false;
        }
        if (SomeoneListens(addr)) {
            error = "another listener is already bound at '" + path + "'";
            return false;
        }
        if (unlink(path.c_str()) != 0) {
            error = "cannot remove the stale socket '" + path + "': " + std::strerror(errno);
            return false;
        }
    } else if (errno != ENOENT) {
        error = "cannot check '" + path + "': " + std::strerror(errno);
        return false;
    }

    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // The outcome of a payment is for this user only: the file is born 0600
    // rather than narrowed afterwards, so no one can send in between.
    const mode_t oldMask = umask(0177);
    const int bound = bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int bindErrno = errno;
    umask(oldMask);
    if (bound != 0) {
        error = "cannot bind '" + path + "': " + std::strerror(bindErrno);
        close(fd_);
        fd_ = -1;
        return false;
    }
    path_ = path;
    if (lstat(path.c_str(), &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    return true;
}
