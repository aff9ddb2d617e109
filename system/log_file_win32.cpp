#include "system/log_file.h"

#include <climits>
#include <windows.h>

#include "system/wide_text.h"

namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (valid()) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Closes now and says whether the close succeeded (false when never open).
    bool Close() {
        if (!valid()) return false;
        const BOOL ok = CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return ok != 0;
    }

private:
    HANDLE handle_;
};

// A plain file on a disk: not a device, pipe or console that bears the
// name, and not a link opened as itself (FILE_FLAG_OPEN_REPARSE_POINT).
bool IsPlainDiskFile(HANDLE file) {
    if (GetFileType(file) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return false;
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// The handle writes bytes as they are: no text mode, so no CR LF
// translation. A line goes out in one WriteFile, which a disk file takes
// whole; the loop only resumes a write the system cut short.
bool WriteAll(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = data.size() > static_cast<std::size_t>(INT_MAX) ? static_cast<DWORD>(INT_MAX)
                                                                            : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) return false;
        data.remove_prefix(written);
    }
    return true;
}

// Whether the open file ends in the middle of a line. A handle that cannot
// read (the file grants appending alone) takes the file as ending whole.
bool EndsInsideALine(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0) return false;
    OVERLAPPED at{};
    const ULONGLONG last = static_cast<ULONGLONG>(size.QuadPart - 1);
    at.Offset = static_cast<DWORD>(last & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(last >> 32);
    char byte = '\n';
    DWORD read = 0;
    return ReadFile(file, &byte, 1, &read, &at) && read == 1 && byte != '\n';
}

HANDLE OpenForAppending(const std::wstring& name) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end,
    // nothing before it can change. Others may read meanwhile, nobody else
    // may write (another instance's open is refused and its text goes to a
    // fallback). FILE_FLAG_OPEN_REPARSE_POINT opens a link at the name as
    // itself instead of the file it points at, and IsPlainDiskFile then
    // refuses it. Reading is only for looking at the last byte.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE file = CreateFileW(name.c_str(), FILE_APPEND_DATA | FILE_READ_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              flags, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return file;
    return CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, flags, nullptr);
}

} // namespace

bool AppendToLogFile(const std::string& name, std::string_view bytes) {
    const std::wstring wideName = WideFromUtf8(name);
    if (wideName.empty()) return false;
    FileHandle file(OpenForAppending(wideName));
    bool ok = file.valid() && IsPlainDiskFile(file.get());
    if (ok) {
        if (EndsInsideALine(file.get())) {
            // The cut line keeps no CR: that is how it is told from a whole one.
            std::string separated = "\n";
            separated += bytes;
            ok = WriteAll(file.get(), separated);
        } else {
            ok = WriteAll(file.get(), bytes);
        }
    }
    const bool closed = file.Close();
    return ok && closed;
}

CreateOutcome CreateLogFileExclusively(const std::string& name, std::string_view bytes) {
    const std::wstring wideName = WideFromUtf8(name);
    if (wideName.empty()) return CreateOutcome::Failed;
    // CREATE_NEW never opens what is there, a link included.
    FileHandle file(CreateFileW(wideName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateOutcome::NameTaken
                                                                           : CreateOutcome::Failed;
    }
    const bool written = IsPlainDiskFile(file.get()) && WriteAll(file.get(), bytes);
    // A file that took nothing (a full disk) is no record: it is not left behind.
    LARGE_INTEGER size{};
    const bool empty = !written && GetFileSizeEx(file.get(), &size) && size.QuadPart == 0;
    const bool closed = file.Close();
    if (empty) DeleteFileW(wideName.c_str());
    return written && closed ? CreateOutcome::Written : CreateOutcome::Failed;
}

std::string PerUserLogFolder(bool create) {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return std::string();
    std::wstring folder(base, n);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    if (folder.empty()) return std::string();
    const std::wstring baseFolder = folder;
    folder += L"\\ulkprog";
    if (create) {
        // Both inherit the user's own access; the base is there on any real profile.
        CreateDirectoryW(baseFolder.c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    // Like the daily file: a link (reparse point) at the name is not followed.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return std::string();
    const std::string utf8 = Utf8FromWide(folder);
    return utf8.empty() ? std::string() : utf8 + "\\";
}

bool WorkingDirectoryTakesFiles() {
    const std::wstring probe = L"ulkprog-probe-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS; // a name taken is no refusal
    CloseHandle(file);
    return true;
}
