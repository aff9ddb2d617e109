#include "system/exe_dir.h"

#include <vector>

#ifdef _WIN32

#include <windows.h>

#include "system/wide_text.h"

std::string ExecutableDirectory() {
    // GetModuleFileNameW says it truncated only by filling the buffer, so grow
    // it until the name fits with room to spare (long paths exceed MAX_PATH).
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::string();
        if (length < buffer.size()) {
            const std::wstring_view path(buffer.data(), length);
            const std::size_t separator = path.find_last_of(L"\\/");
            if (separator == std::wstring_view::npos) return std::string();
            return Utf8FromWide(path.substr(0, separator + 1));
        }
        if (buffer.size() >= 32768) return std::string(); // beyond the longest name Windows has
        buffer.resize(buffer.size() * 2);
    }
}

#else

#include <unistd.h>

std::string ExecutableDirectory() {
    // readlink does not say whether it truncated, so grow the buffer until the
    // link fits with room to spare.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::string();
        if (static_cast<std::size_t>(length) < buffer.size()) {
            const std::string path(buffer.data(), static_cast<std::size_t>(length));
            const std::size_t slash = path.rfind('/');
            return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

#endif
