/*
 * Reads files through plain POSIX descriptors, which the caller owns from OpenForReading until
 * CloseReadFile.
 */
#include "system/read_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

long ReadFromFile(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        // A signal that came before any byte was read is no failure, so the read is tried again.
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

long long SizeOfReadFile(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return -1;
    if (!S_ISREG(status.st_mode)) {
        // fstat succeeds on a FIFO or terminal too, so errno is set here, to the value lseek gives
        // for a pipe.
        errno = ESPIPE;
        return -1;
    }
    return static_cast<long long>(status.st_size);
}

bool SeekReadFile(int fd, long long offset) { return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0; }

void CloseReadFile(int fd) { ::close(fd); }
