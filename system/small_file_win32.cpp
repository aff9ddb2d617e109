#include "system/small_file.h"

#include <windows.h>

#include "system/wide_text.h"

namespace {

bool IsFileWithin(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, std::size_t maxBytes) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return false;
    const unsigned long long size = (static_cast<unsigned long long>(sizeHigh) << 32) | sizeLow;
    return size <= static_cast<unsigned long long>(maxBytes);
}

class ReadHandle {
public:
    explicit ReadHandle(HANDLE handle) : handle_(handle) {}
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;
    ~ReadHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

} // namespace

std::optional<std::string> ReadSmallRegularFile(const std::string& path, std::size_t maxBytes) noexcept {
    try {
        const std::wstring wide = WideFromUtf8(path);
        if (wide.empty()) return std::nullopt;
        // Look before opening: opening a device (a serial port, say) can act on
        // it, and a pipe is not a file. A name that is no file system entry
        // has no attributes here.
        WIN32_FILE_ATTRIBUTE_DATA named{};
        if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &named) ||
            !IsFileWithin(named.dwFileAttributes, named.nFileSizeHigh, named.nFileSizeLow, maxBytes))
            return std::nullopt;

        // Links are followed; others may go on writing or renaming the file.
        const ReadHandle file(CreateFileW(wide.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) return std::nullopt;
        // The name may have been replaced since: judge what was really opened.
        BY_HANDLE_FILE_INFORMATION opened{};
        if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &opened) ||
            !IsFileWithin(opened.dwFileAttributes, opened.nFileSizeHigh, opened.nFileSizeLow, maxBytes))
            return std::nullopt;

        std::string content;
        content.reserve(opened.nFileSizeLow);
        char chunk[64 * 1024];
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr)) return std::nullopt;
            if (n == 0) return content;
            // The file may grow while it is read; the bound holds all the same.
            if (static_cast<std::size_t>(n) > maxBytes - content.size()) return std::nullopt;
            content.append(chunk, n);
        }
    } catch (...) {
        return std::nullopt; // no memory for the content
    }
}
