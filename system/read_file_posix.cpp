#include "system/read_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

long ReadFromFile(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

void CloseReadFile(int fd) { ::close(fd); }
