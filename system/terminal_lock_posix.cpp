#include "system/terminal_lock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>

#include "system/log_file.h"

namespace {

// $XDG_RUNTIME_DIR when it is an absolute path to a directory of this user,
// else the per-user folder; with a trailing "/", or empty.
std::string LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime != nullptr && runtime[0] == '/' && ::lstat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid()) {
        std::string folder = runtime;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder + "/";
    }
    return PerUserLogFolder(true);
}

struct HeldFile {
    int fd = -1;
    ~HeldFile() {
        if (fd >= 0) ::close(fd);
    }
};

// The holder writes its id right after it took the lock: a run that comes
// in between reads an empty file, and looks again a few times.
unsigned long ReadHolder(int fd) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        char text[32] = {};
        const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
        if (got > 0) {
            char* end = nullptr;
            const unsigned long pid = std::strtoul(text, &end, 10);
            if (end != text && pid > 0) return pid;
        }
        const timespec pause{0, 5 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return 0;
}

} // namespace

TerminalLock TakeTerminalLock(const std::string& name) {
    TerminalLock result;
    const std::string folder = LockFolder();
    if (folder.empty()) {
        result.error = "no folder for the lock";
        return result;
    }
    const std::string path = folder + name;
    auto file = std::make_shared<HeldFile>();
    file->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    struct stat info {};
    if (file->fd < 0 || ::fstat(file->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.error = path + ": " + (file->fd < 0 ? std::strerror(errno) : "not a regular file");
        return result;
    }
    if (::flock(file->fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            result.error = path + ": " + std::strerror(errno);
            return result;
        }
        result.state = TerminalLock::State::HeldByOther;
        result.holderPid = ReadHolder(file->fd);
        return result;
    }
    const std::string pid = std::to_string(static_cast<unsigned long>(::getpid())) + "\n";
    // The id is for the others' messages only: the lock holds without it.
    [[maybe_unused]] const bool idWritten =
        ::ftruncate(file->fd, 0) == 0 &&
        ::pwrite(file->fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
    result.state = TerminalLock::State::Held;
    result.handle = std::move(file);
    return result;
}
