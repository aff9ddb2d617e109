#include "system/small_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// Nothing, saying why in `whyNot` when asked.
std::nullopt_t Refused(std::string* whyNot, std::string text) {
    if (whyNot != nullptr) *whyNot = std::move(text);
    return std::nullopt;
}

std::string WhyNotWithin(const struct stat& info, std::size_t maxBytes) {
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    return "larger than " + std::to_string(maxBytes) + " bytes";
}

} // namespace

std::optional<std::string> ReadSmallRegularFile(const std::string& path, std::size_t maxBytes,
                                                std::string* whyNot) noexcept {
    try {
        if (whyNot != nullptr) whyNot->clear();
        // Look before opening: opening a device can act on it (a tape
        // rewinds, a terminal becomes ours), and a FIFO is not a file.
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0) {
            const int error = errno;
            return error == ENOENT ? std::nullopt : Refused(whyNot, std::strerror(error));
        }
        if (!IsRegularWithin(named, maxBytes)) return Refused(whyNot, WhyNotWithin(named, maxBytes));

        // The name may have been replaced since: O_NONBLOCK keeps an open of a
        // FIFO or device from waiting, and fstat judges what was really opened.
        const ReadOnlyDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (file.get() < 0) return Refused(whyNot, std::strerror(errno));
        struct stat opened {};
        if (::fstat(file.get(), &opened) != 0) return Refused(whyNot, std::strerror(errno));
        if (!IsRegularWithin(opened, maxBytes)) return Refused(whyNot, WhyNotWithin(opened, maxBytes));

        std::string content;
        content.reserve(static_cast<std::size_t>(opened.st_size));
        char chunk[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR) continue;
                return Refused(whyNot, std::strerror(errno));
            }
            if (n == 0) return content;
            // The file may grow while it is read; the bound holds all the same.
            if (static_cast<std::size_t>(n) > maxBytes - content.size())
                return Refused(whyNot, "larger than " + std::to_string(maxBytes) + " bytes");
            content.append(chunk, static_cast<std::size_t>(n));
        }
    } catch (...) {
        return std::nullopt; // no memory for the content
    }
}
