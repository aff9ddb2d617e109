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

void CloseReadFile(int fd) { ::_close(fd); }

#else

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

#endif
