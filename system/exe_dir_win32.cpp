#include "system/exe_dir.h"

#include <vector>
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
