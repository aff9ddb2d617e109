#include "system/terminal_lock.h"

#include <memory>
#include <windows.h>

#include "system/log_file.h"
#include "system/wide_text.h"

namespace {

// The locked byte lies far past the process id at the file's start, so the
// id stays readable while the lock is held.
constexpr DWORD kLockedOffset = 1u << 20;

struct HeldFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~HeldFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle); // closing releases the lock
    }
};

bool LockByte(HANDLE file) {
    OVERLAPPED at{};
    at.Offset = kLockedOffset;
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// The holder writes its id right after it took the lock: a run that comes
// in between reads an empty file, and looks again a few times.
unsigned long ReadHolder(HANDLE file) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        char text[32] = {};
        DWORD got = 0;
        OVERLAPPED at{};
        if (ReadFile(file, text, sizeof text - 1, &got, &at) && got > 0) {
            unsigned long pid = 0;
            DWORD i = 0;
            for (; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
                pid = pid * 10 + static_cast<unsigned long>(text[i] - '0');
            if (i > 0 && pid > 0) return pid;
        }
        Sleep(5);
    }
    return 0;
}

std::string ErrorLine(const std::string& path, DWORD code) { return path + ": error " + std::to_string(code); }

} // namespace

TerminalLock TakeTerminalLock(const std::string& name) {
    TerminalLock result;
    const std::string folder = PerUserLogFolder(true);
    if (folder.empty()) {
        result.error = "no folder for the lock";
        return result;
    }
    const std::string path = folder + name;
    auto file = std::make_shared<HeldFile>();
    file->handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file->handle == INVALID_HANDLE_VALUE) {
        result.error = ErrorLine(path, GetLastError());
        return result;
    }
    if (!LockByte(file->handle)) {
        const DWORD code = GetLastError();
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
            result.error = ErrorLine(path, code);
            return result;
        }
        result.state = TerminalLock::State::HeldByOther;
        result.holderPid = ReadHolder(file->handle);
        return result;
    }
    // The id is for the others' messages only: the lock holds without it.
    const std::string pid = std::to_string(static_cast<unsigned long>(GetCurrentProcessId())) + "\r\n";
    DWORD written = 0;
    OVERLAPPED at{};
    if (WriteFile(file->handle, pid.data(), static_cast<DWORD>(pid.size()), &written, &at)) {
        LARGE_INTEGER end{};
        end.QuadPart = static_cast<LONGLONG>(written);
        if (SetFilePointerEx(file->handle, end, nullptr, FILE_BEGIN)) SetEndOfFile(file->handle);
    }
    result.state = TerminalLock::State::Held;
    result.handle = std::move(file);
    return result;
}
