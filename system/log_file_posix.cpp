// The log file's calls on POSIX systems.
#include "system/log_file.h"

#include "system/internal/log_file_calls.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace {

int Fd(LogFileHandle file) { return static_cast<int>(file); }

// A write past RLIMIT_FSIZE raises SIGXFSZ, whose default ends the process:
// an unattended run would die after sending its request, with no outcome
// posted. Ignored, the write fails with EFBIG and the line goes to the
// fallback. A handler someone installed on purpose is left alone.
void IgnoreFileSizeSignalOnce() {
    static const bool done = [] {
        struct sigaction current {};
        if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGXFSZ, &ignore, nullptr);
        }
        return true;
    }();
    (void)done;
}

// Writes everything, resuming after short writes. The line goes out in one
// write() whenever the kernel takes it whole; with O_APPEND that keeps lines of
// two programs sharing the file from being mixed within a line.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Whether a file of `size` bytes ends in the middle of a line. A file that
// cannot be read back (opened write-only) is taken as ending whole.
bool EndsInsideALine(int fd, off_t size) {
    if (size <= 0) return false;
    char last = '\n';
    return ::pread(fd, &last, 1, size - 1) == 1 && last != '\n';
}

// Two instances appending at once: the look at the last byte and the write
// that follows must not see half of the other's line (the file's size grows
// page by page while a write is copied). Every writer of this program takes
// the file's lock for just that long; one that cannot have it within a
// moment (a stopped process holding it) writes without the look.
bool LockForAppending(int fd) {
    constexpr int kTries = 200;
    for (int k = 0; k < kTries; ++k) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        const timespec pause{0, 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

int OpenForAppending(const std::string& name) {
    // O_NOFOLLOW: a symbolic link planted at the daily name would otherwise
    // have the text appended to whatever file it points at (or create one
    // there); the open fails instead and the text goes to a fallback.
    // O_NONBLOCK keeps a FIFO bearing the name from blocking the open; it does
    // nothing to writes on a regular file. Read access is only for looking at
    // the last byte; a file that grants writing alone is still written.
    constexpr int kFlags = O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const int fd = ::open(name.c_str(), O_RDWR | kFlags, 0644);
    if (fd >= 0 || errno != EACCES) return fd;
    return ::open(name.c_str(), O_WRONLY | kFlags, 0644);
}

std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return std::string();
    return found->pw_dir;
}

// Every missing directory on the way to `path` (absolute), mode 0700.
void MakeDirectories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
}

} // namespace

LogFileHandle OpenLogFileForAppending(const std::string& name) {
    IgnoreFileSizeSignalOnce();
    return OpenForAppending(name);
}

LogFileHandle CreateNewLogFile(const std::string& name, bool& nameTaken) {
    IgnoreFileSizeSignalOnce();
    // O_EXCL also refuses a symbolic link at the name, which then counts as taken.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    nameTaken = fd < 0 && errno == EEXIST;
    return fd;
}

bool IsPlainLogFile(LogFileHandle file) {
    struct stat info {};
    return ::fstat(Fd(file), &info) == 0 && S_ISREG(info.st_mode);
}

bool LogFileEndsInsideALine(LogFileHandle file) {
    // Closing the file lets the lock go. The size is read again under it.
    struct stat info {};
    return LockForAppending(Fd(file)) && ::fstat(Fd(file), &info) == 0 && EndsInsideALine(Fd(file), info.st_size);
}

bool WriteToLogFile(LogFileHandle file, std::string_view bytes) { return WriteAll(Fd(file), bytes); }

bool LogFileIsEmpty(LogFileHandle file) {
    struct stat info {};
    return ::fstat(Fd(file), &info) == 0 && info.st_size == 0;
}

bool CloseLogFile(LogFileHandle file) { return ::close(Fd(file)) == 0; }

void RemoveLogFile(const std::string& name) { ::unlink(name.c_str()); }

std::string PerUserLogFolder(bool create) {
    // The base directory rules ignore a relative XDG_STATE_HOME.
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const std::string home = HomeDirectory();
        if (home.empty()) return std::string();
        base = home + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string folder = base + "/ulkprog";
    if (create) MakeDirectories(folder);
    // Like the daily file: a link at the name is not followed, and only a
    // directory of this user that no other user may write into is used
    // (others could plant log files there that the report reads).
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::string();
    return folder + "/";
}

bool WorkingDirectoryTakesFiles() { return ::access(".", W_OK | X_OK) == 0; }
