#include "platform/log_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and says whether the close succeeded (false when never open).
    bool Close() {
        if (fd_ < 0) return false;
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_;
};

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

} // namespace

bool AppendToLogFile(const std::string& name, std::string_view bytes) {
    // O_NOFOLLOW: a symbolic link planted at the daily name would otherwise
    // have the text appended to whatever file it points at (or create one
    // there); the open fails instead and the text goes to a fallback.
    // O_NONBLOCK keeps a FIFO bearing the name from blocking the open; it does
    // nothing to writes on a regular file.
    FileDescriptor file(
        ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644));
    bool ok = file.valid();
    if (ok) {
        struct stat info {};
        ok = ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode);
    }
    if (ok) ok = WriteAll(file.get(), bytes);
    const bool closed = file.Close();
    return ok && closed;
}

CreateOutcome CreateLogFileExclusively(const std::string& name, std::string_view bytes) {
    // O_EXCL also refuses a symbolic link at the name, which then counts as taken.
    FileDescriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644));
    if (!file.valid()) return errno == EEXIST ? CreateOutcome::NameTaken : CreateOutcome::Failed;
    const bool written = WriteAll(file.get(), bytes);
    const bool closed = file.Close();
    return written && closed ? CreateOutcome::Written : CreateOutcome::Failed;
}
