#include "system/terminal_lock.h"

#include <memory>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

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

TerminalLock Refused(const std::string& path, const std::string& error, DWORD systemError = 0) {
    TerminalLock result;
    result.path = path;
    result.error = error;
    result.systemError = static_cast<int>(systemError);
    return result;
}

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

// This process's user, and the two that may write anywhere anyway.
class TrustedUsers {
public:
    TrustedUsers() {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            DWORD size = 0;
            GetTokenInformation(token, TokenUser, nullptr, 0, &size);
            user_.resize(size);
            if (size == 0 || !GetTokenInformation(token, TokenUser, user_.data(), size, &size)) user_.clear();
            CloseHandle(token);
        }
        DWORD size = sizeof administrators_;
        if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators_, &size)) administrators_[0] = 0;
        size = sizeof system_;
        if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system_, &size)) system_[0] = 0;
    }
    bool Known() const { return !user_.empty(); }
    bool Trusts(PSID sid) {
        if (sid == nullptr || !IsValidSid(sid)) return false;
        if (Known() && EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid)) return true;
        return (administrators_[0] != 0 && EqualSid(sid, administrators_)) ||
               (system_[0] != 0 && EqualSid(sid, system_));
    }

private:
    std::string user_;
    BYTE administrators_[SECURITY_MAX_SID_SIZE] = {};
    BYTE system_[SECURITY_MAX_SID_SIZE] = {};
};

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidA(sid, &text)) return "unknown";
    std::string result = text;
    LocalFree(text);
    return result;
}

// What makes a folder or file at the lock's place untrustworthy, in fixed
// words; empty when it is owned by this user (or the administrators or the
// system) and no one else is allowed to write it, make files in it or change
// who may.
std::string Untrusted(HANDLE object, DWORD& systemError) {
    TrustedUsers trusted;
    if (!trusted.Known()) {
        systemError = GetLastError();
        return "cannot be checked: no user of this process";
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD got = GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      &owner, nullptr, &dacl, nullptr, &descriptor);
    if (got != ERROR_SUCCESS) {
        systemError = got;
        return "cannot be checked";
    }
    std::string why;
    if (!trusted.Trusts(owner)) {
        why = "is not this user's (owner " + SidText(owner) + ")";
    } else if (dacl == nullptr) {
        why = "may be written by others (no access list)";
    } else {
        // Making or writing a file, removing one, or changing who may.
        constexpr DWORD kWriting = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                   WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
        for (DWORD i = 0; i < dacl->AceCount && why.empty(); ++i) {
            void* entry = nullptr;
            if (!GetAce(dacl, i, &entry)) {
                systemError = GetLastError();
                why = "cannot be checked";
                break;
            }
            const auto* header = static_cast<const ACE_HEADER*>(entry);
            if ((header->AceFlags & INHERIT_ONLY_ACE) != 0 || header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
                why = "has an access entry of kind " + std::to_string(header->AceType) + " that is not read here";
                break;
            }
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            PSID sid = reinterpret_cast<PSID>(&allowed->SidStart);
            if ((allowed->Mask & kWriting) != 0 && !trusted.Trusts(sid))
                why = "may be written by others (" + SidText(sid) + ")";
        }
    }
    LocalFree(descriptor);
    return why;
}

} // namespace

std::string TerminalLockFolder(TerminalLock& failed) {
    // The profile's known folder, not %LOCALAPPDATA%: every run of this
    // user, whatever its environment, must find the same folder.
    PWSTR base = nullptr;
    const HRESULT got = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base);
    std::wstring folder = SUCCEEDED(got) && base != nullptr ? std::wstring(base) : std::wstring();
    CoTaskMemFree(base);
    if (folder.empty()) {
        failed = Refused("Local AppData", "has no folder", static_cast<DWORD>(got));
        return std::string();
    }
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    folder += L"\\ulkprog";
    const std::string utf8 = Utf8FromWide(folder);
    // It inherits the profile's access; it is checked when the lock is taken.
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        failed = Refused(utf8, "cannot be made", GetLastError());
        return std::string();
    }
    if (utf8.empty()) {
        failed = Refused("Local AppData", "has a name that cannot be read");
        return std::string();
    }
    return utf8 + "\\";
}

TerminalLock TakeTerminalLockIn(const std::string& folderPath, const std::string& name) {
    // The folder itself, not what a link (reparse point) at its name leads to.
    const HANDLE folder = CreateFileW(WideFromUtf8(folderPath).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return Refused(folderPath, "cannot be opened", GetLastError());
    BY_HANDLE_FILE_INFORMATION folderInfo{};
    DWORD systemError = 0;
    std::string why;
    if (!GetFileInformationByHandle(folder, &folderInfo)) {
        systemError = GetLastError();
        why = "cannot be read";
    } else if ((folderInfo.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        why = "is a symbolic link";
    } else if ((folderInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        why = "is not a folder";
    } else {
        // Where another user may put a file, a planted one could refuse
        // every run, or a link take the lock elsewhere.
        why = Untrusted(folder, systemError);
    }
    CloseHandle(folder);
    if (!why.empty()) return Refused(folderPath, why, systemError);

    const std::string path = folderPath + name;
    auto file = std::make_shared<HeldFile>();
    // No FILE_SHARE_DELETE: the name cannot be moved or removed while the
    // file is open. FILE_FLAG_OPEN_REPARSE_POINT: a link at the name is
    // opened itself, and refused below.
    file->handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file->handle == INVALID_HANDLE_VALUE) return Refused(path, "cannot be opened", GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file->handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(file->handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Refused(path, "is not a regular file");
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Refused(path, "is a symbolic link");
    if (const std::string fileWhy = Untrusted(file->handle, systemError); !fileWhy.empty())
        return Refused(path, fileWhy, systemError);

    if (!LockByte(file->handle)) {
        const DWORD code = GetLastError();
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) return Refused(path, "cannot be locked", code);
        TerminalLock result;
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
    TerminalLock result;
    result.state = TerminalLock::State::Held;
    result.handle = std::move(file);
    return result;
}
