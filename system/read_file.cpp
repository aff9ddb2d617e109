#include "system/read_file.h"

#include <cerrno>

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>

#include <climits>

#include "system/wide_text.h"

int OpenForReading(const std::string& path) {
    // The path is UTF-8: the ANSI call would lose what its code page cannot spell.
    const std::wstring wide = WideFromUtf8(path);
    if (wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    return ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

long ReadFromFile(int fd, char* buffer, std::size_t size) {
    // One call reads at most what an int can count.
    const unsigned chunk = size > INT_MAX ? static_cast<unsigned>(INT_MAX) : static_cast<unsigned>(size);
    return ::_read(fd, buffer, chunk);
}

long long SizeOfReadFile(int fd) {
    // -1 for a pipe or a console, as for a handle that is no file.
    return ::_filelengthi64(fd);
}

bool SeekReadFile(int fd, long long offset) { return ::_lseeki64(fd, offset, SEEK_SET) >= 0; }

void CloseReadFile(int fd) { ::_close(fd); }

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

long ReadFromFile(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

long long SizeOfReadFile(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return -1;
    if (!S_ISREG(status.st_mode)) {
        errno = ESPIPE;
        return -1;
    }
    return static_cast<long long>(status.st_size);
}

bool SeekReadFile(int fd, long long offset) { return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0; }

void CloseReadFile(int fd) { ::close(fd); }

#endif
