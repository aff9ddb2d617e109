#include "system/small_file.h"

#include <windows.h>

#include <utility>

#include "system/wide_text.h"

namespace {

bool IsFileWithin(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, std::size_t maxBytes) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return false;
    const unsigned long long size = (static_cast<unsigned long long>(sizeHigh) << 32) | sizeLow;
    return size <= static_cast<unsigned long long>(maxBytes);
}

std::string WhyNotWithin(DWORD attributes, std::size_t maxBytes) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return "not a regular file";
    return "larger than " + std::to_string(maxBytes) + " bytes";
}

// The system's text for the error, in UTF-8, without its full stop.
std::string ErrorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (length != 0 && text != nullptr) out = Utf8FromWide(std::wstring_view(text, length));
    if (text != nullptr) LocalFree(text);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\r' || out.back() == '\n' || out.back() == '.'))
        out.pop_back();
    return "error " + std::to_string(code) + (out.empty() ? std::string() : " " + out);
}

// Nothing, saying why in `whyNot` when asked.
std::nullopt_t Refused(std::string* whyNot, std::string text) {
    if (whyNot != nullptr) *whyNot = std::move(text);
    return std::nullopt;
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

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

std::optional<std::string> ReadSmallRegularFile(const std::string& path, std::size_t maxBytes,
                                                std::string* whyNot) noexcept {
    try {
        if (whyNot != nullptr) whyNot->clear();
        const std::wstring wide = WideFromUtf8(path);
        if (wide.empty()) return std::nullopt;
        // Look before opening: opening a device (a serial port, say) can act on
        // it, and a pipe is not a file. A name that is no file system entry
        // has no attributes here.
        WIN32_FILE_ATTRIBUTE_DATA named{};
        if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &named)) {
            const DWORD error = GetLastError();
            return IsMissing(error) ? std::nullopt : Refused(whyNot, ErrorText(error));
        }
        if (!IsFileWithin(named.dwFileAttributes, named.nFileSizeHigh, named.nFileSizeLow, maxBytes))
            return Refused(whyNot, WhyNotWithin(named.dwFileAttributes, maxBytes));

        // Links are followed; others may go on writing or renaming the file.
        // One that holds it open without sharing it for reading (an editor
        // saving, a copy in progress) leaves it unreadable for this run.
        const ReadHandle file(CreateFileW(wide.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) return Refused(whyNot, ErrorText(GetLastError()));
        // The name may have been replaced since: judge what was really opened.
        BY_HANDLE_FILE_INFORMATION opened{};
        if (GetFileType(file.get()) != FILE_TYPE_DISK) return Refused(whyNot, "not a regular file");
        if (!GetFileInformationByHandle(file.get(), &opened)) return Refused(whyNot, ErrorText(GetLastError()));
        if (!IsFileWithin(opened.dwFileAttributes, opened.nFileSizeHigh, opened.nFileSizeLow, maxBytes))
            return Refused(whyNot, WhyNotWithin(opened.dwFileAttributes, maxBytes));

        std::string content;
        content.reserve(opened.nFileSizeLow);
        char chunk[64 * 1024];
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr))
                return Refused(whyNot, ErrorText(GetLastError()));
            if (n == 0) return content;
            // The file may grow while it is read; the bound holds all the same.
            if (static_cast<std::size_t>(n) > maxBytes - content.size())
                return Refused(whyNot, "larger than " + std::to_string(maxBytes) + " bytes");
            content.append(chunk, n);
        }
    } catch (...) {
        return std::nullopt; // no memory for the content
    }
}
