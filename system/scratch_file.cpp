#include "system/scratch_file.h"

#ifdef _WIN32

#include <windows.h>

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

#else

std::FILE* OpenScratchFile() { return std::tmpfile(); }

#endif
