#include "system/read_file.h"

#include <fcntl.h>
#include <io.h>

#include <climits>

int OpenForReading(const std::string& path) { return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

long ReadFromFile(int fd, char* buffer, std::size_t size) {
    // One call reads at most what an int can count.
    const unsigned chunk = size > INT_MAX ? static_cast<unsigned>(INT_MAX) : static_cast<unsigned>(size);
    return ::_read(fd, buffer, chunk);
}

void CloseReadFile(int fd) { ::_close(fd); }
