#include "system/terminal_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// The holder's open lock file and its folder, which it leaves by removing
// the name while it still holds the lock (so no file per terminal piles
// up), then closing: closing, or the process's end, releases the lock.
struct HeldFile {
    int folder = -1;
    int fd = -1;
    std::string name;
    bool held = false;
    ~HeldFile() {
        if (held) ::unlinkat(folder, name.c_str(), 0);
        if (fd >= 0) ::close(fd);
        if (folder >= 0) ::close(folder);
    }
};

TerminalLock Refused(const std::string& path, const std::string& error, int systemError = 0) {
    TerminalLock result;
    result.path = path;
    result.error = error;
    result.systemError = systemError;
    return result;
}

std::string OctalMode(mode_t mode) {
    std::string text;
    for (int shift = 9; shift >= 0; shift -= 3) text += static_cast<char>('0' + ((mode >> shift) & 7));
    return text;
}

// What makes a folder or file at the lock's place untrustworthy, in fixed
// words; empty when it is this user's and only this user (and root) may
// write it.
std::string Untrusted(const struct stat& info) {
    if (info.st_uid != ::geteuid()) return "is not this user's (owner " + std::to_string(info.st_uid) + ")";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "may be written by others (mode " + OctalMode(info.st_mode & 07777) + ")";
    return std::string();
}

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

std::string TerminalLockFolder(TerminalLock& failed) {
    // The user database's home, not $HOME: every run of this user, whatever
    // its environment, must find the same folder.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    const int lookup = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
    if (lookup != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        failed = Refused("user " + std::to_string(::geteuid()), "has no home directory", lookup);
        return std::string();
    }
    std::string folder = found->pw_dir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/.local/state/ulkprog";
    // Every missing directory on the way, mode 0700; the folder is checked
    // when the lock is taken.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        failed = Refused(folder, "cannot be made", errno);
        return std::string();
    }
    return folder + "/";
}

TerminalLock TakeTerminalLockIn(const std::string& folderPath, const std::string& name) {
    auto file = std::make_shared<HeldFile>();
    file->name = name;
    // The folder as it is now, not through a link, and everything below
    // through this handle: a folder swapped after the check is not used.
    // (Without its trailing "/", which would follow a link whatever the flags.)
    std::string bare = folderPath;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    file->folder = ::open(bare.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (file->folder < 0) return Refused(folderPath, "cannot be opened", errno);
    struct stat folderInfo {};
    if (::fstat(file->folder, &folderInfo) != 0) return Refused(folderPath, "cannot be read", errno);
    // Where another user may put a file, a planted one could refuse every
    // run, or a link take the lock elsewhere.
    if (const std::string why = Untrusted(folderInfo); !why.empty()) return Refused(folderPath, why);

    const std::string path = folderPath + name;
    // A holder that leaves removes the name; a file opened just before that
    // is one no other run finds any more, so the lock is taken again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (file->fd >= 0) ::close(file->fd);
        // O_NOFOLLOW: a link at the name, even a dangling one, is refused.
        // O_NONBLOCK: a FIFO at the name does not hold the run up.
        file->fd = ::openat(file->folder, name.c_str(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
        if (file->fd < 0) {
            const int error = errno;
            return Refused(path, error == ELOOP ? "is a symbolic link" : "cannot be opened", error);
        }
        struct stat info {};
        if (::fstat(file->fd, &info) != 0) return Refused(path, "cannot be read", errno);
        if (!S_ISREG(info.st_mode)) return Refused(path, "is not a regular file");
        if (const std::string why = Untrusted(info); !why.empty()) return Refused(path, why);

        if (::flock(file->fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error != EWOULDBLOCK) return Refused(path, "cannot be locked", error);
            TerminalLock result;
            result.state = TerminalLock::State::HeldByOther;
            result.holderPid = ReadHolder(file->fd);
            return result;
        }
        struct stat named {};
        if (::fstatat(file->folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != info.st_dev ||
            named.st_ino != info.st_ino)
            continue; // left by its holder after it was opened
        file->held = true;
        const std::string pid = std::to_string(static_cast<unsigned long>(::getpid())) + "\n";
        // The id is for the others' messages only: the lock holds without it.
        [[maybe_unused]] const bool idWritten =
            ::ftruncate(file->fd, 0) == 0 &&
            ::pwrite(file->fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
        TerminalLock result;
        result.state = TerminalLock::State::Held;
        result.handle = std::move(file);
        return result;
    }
    return Refused(path, "kept changing while it was taken");
}
