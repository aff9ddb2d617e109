// The log file's calls on Windows.
#include "system/log_file.h"
#include "system/internal/log_file_calls.h"

#include <climits>
#include <windows.h>

#include "system/wide_text.h"

namespace {

HANDLE Handle(LogFileHandle file) { return reinterpret_cast<HANDLE>(file); }
LogFileHandle FromHandle(HANDLE handle) { return reinterpret_cast<LogFileHandle>(handle); }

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

LogFileHandle OpenLogFileForAppending(const std::string& name) {
    const std::wstring wideName = WideFromUtf8(name);
    if (wideName.empty()) return kNoLogFile;
    return FromHandle(OpenForAppending(wideName));
}

LogFileHandle CreateNewLogFile(const std::string& name, bool& nameTaken) {
    nameTaken = false;
    const std::wstring wideName = WideFromUtf8(name);
    if (wideName.empty()) return kNoLogFile;
    // CREATE_NEW never opens what is there, a link included.
    const HANDLE file = CreateFileW(wideName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    }
    return FromHandle(file);
}

bool IsPlainLogFile(LogFileHandle file) { return IsPlainDiskFile(Handle(file)); }

bool LogFileEndsInsideALine(LogFileHandle file) { return EndsInsideALine(Handle(file)); }

bool WriteToLogFile(LogFileHandle file, std::string_view bytes) { return WriteAll(Handle(file), bytes); }

bool LogFileIsEmpty(LogFileHandle file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(Handle(file), &size) && size.QuadPart == 0;
}

bool CloseLogFile(LogFileHandle file) { return CloseHandle(Handle(file)) != 0; }

void RemoveLogFile(const std::string& name) { DeleteFileW(WideFromUtf8(name).c_str()); }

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
