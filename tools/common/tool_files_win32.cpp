#include "tools/common/tool_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <climits>

int OpenForReading(const std::string& path) { return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

long ReadFromFile(int fd, char* buffer, std::size_t size) {
    const unsigned chunk = size > INT_MAX ? static_cast<unsigned>(INT_MAX) : static_cast<unsigned>(size);
    return ::_read(fd, buffer, chunk);
}

void CloseReadFile(int fd) { ::_close(fd); }

// tmpfile() on Windows makes its file in the root of the current drive,
// where a user may not write: the user's temporary directory instead.
std::FILE* OpenScratchFile() {
    wchar_t directory[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(directory, L"ulk", 0, name) == 0) return nullptr;
    // "T": kept in memory where it can be; "D": deleted when closed.
    std::FILE* file = ::_wfopen(name, L"w+bTD");
    if (file == nullptr) DeleteFileW(name);
    return file;
}
