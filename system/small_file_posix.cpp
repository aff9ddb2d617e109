#include "system/small_file.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ReadOnlyDescriptor {
public:
    explicit ReadOnlyDescriptor(int fd) : fd_(fd) {}
    ReadOnlyDescriptor(const ReadOnlyDescriptor&) = delete;
    ReadOnlyDescriptor& operator=(const ReadOnlyDescriptor&) = delete;
    ~ReadOnlyDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

bool IsRegularWithin(const struct stat& info, std::size_t maxBytes) {
    return S_ISREG(info.st_mode) && info.st_size >= 0 &&
           static_cast<std::uintmax_t>(info.st_size) <= static_cast<std::uintmax_t>(maxBytes);
}

} // namespace

std::optional<std::string> ReadSmallRegularFile(const std::string& path, std::size_t maxBytes) noexcept {
    try {
        // Look before opening: opening a device can act on it (a tape
        // rewinds, a terminal becomes ours), and a FIFO is not a file.
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0 || !IsRegularWithin(named, maxBytes)) return std::nullopt;

        // The name may have been replaced since: O_NONBLOCK keeps an open of a
        // FIFO or device from waiting, and fstat judges what was really opened.
        const ReadOnlyDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (file.get() < 0) return std::nullopt;
        struct stat opened {};
        if (::fstat(file.get(), &opened) != 0 || !IsRegularWithin(opened, maxBytes)) return std::nullopt;

        std::string content;
        content.reserve(static_cast<std::size_t>(opened.st_size));
        char chunk[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::nullopt;
            }
            if (n == 0) return content;
            // The file may grow while it is read; the bound holds all the same.
            if (static_cast<std::size_t>(n) > maxBytes - content.size()) return std::nullopt;
            content.append(chunk, static_cast<std::size_t>(n));
        }
    } catch (...) {
        return std::nullopt; // no memory for the content
    }
}
