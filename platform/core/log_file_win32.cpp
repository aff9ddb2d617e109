#include "platform/log_file.h"

#include <climits>
#include <windows.h>

#include "platform/core/wide_text_win32.h"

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

} // namespace

bool AppendToLogFile(const std::string& name, std::string_view bytes) {
    const std::wstring wideName = WideFromUtf8(name);
    if (wideName.empty()) return false;
    // FILE_APPEND_DATA alone: every write lands at the end, nothing before it
    // can change. Others may read meanwhile, nobody else may write (another
    // instance's open is refused and its text goes to a fallback).
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link at the name as itself instead
    // of the file it points at, and IsPlainDiskFile then refuses it.
    FileHandle file(CreateFileW(wideName.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    bool ok = file.valid() && IsPlainDiskFile(file.get());
    if (ok) ok = WriteAll(file.get(), bytes);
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
    const bool closed = file.Close();
    return written && closed ? CreateOutcome::Written : CreateOutcome::Failed;
}
