// The log file's calls on Windows.
#include "system/log_file.h"

#include "system/internal/log_file_calls.h"

#include <climits>
#include <windows.h>

#include <aclapi.h>
#include <memory>
#include <vector>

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

// The rights over a folder that let one put a file into it, or give
// oneself that right.
constexpr ACCESS_MASK kWriteRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC |
                                     WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// This process's user and the owner it gives what it makes (an elevated
// administrator's is the Administrators group), as the token has them.
struct TokenSids {
    std::vector<BYTE> user, owner;
};

std::vector<BYTE> TokenPart(HANDLE token, TOKEN_INFORMATION_CLASS part) {
    DWORD size = 0;
    GetTokenInformation(token, part, nullptr, 0, &size);
    std::vector<BYTE> data(size);
    if (size == 0 || !GetTokenInformation(token, part, data.data(), size, &size)) return {};
    PSID sid = part == TokenUser ? reinterpret_cast<TOKEN_USER*>(data.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(data.data())->Owner;
    if (sid == nullptr || !IsValidSid(sid)) return {};
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

TokenSids ThisUsersSids() {
    TokenSids sids;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return sids;
    sids.user = TokenPart(token, TokenUser);
    sids.owner = TokenPart(token, TokenOwner);
    CloseHandle(token);
    return sids;
}

bool SameSid(PSID sid, const std::vector<BYTE>& other) {
    return !other.empty() && EqualSid(sid, const_cast<BYTE*>(other.data())) != 0;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type) != 0; }

// Whether the folder is this user's and nobody else but the system may put
// a file into it, as on POSIX systems (owner this user, no group or other
// write): its owner is this user (or the owner this user's processes give
// what they make), and every right to write that its access list grants
// goes to this user, SYSTEM or the Administrators, whom Windows gives full
// control over every profile folder. An access list that is missing grants
// everyone everything; one that cannot be read is taken as refusing.
bool OnlyThisUserWritesInto(const std::wstring& folder) {
    // Opened as itself: a link at the name is never followed.
    const HANDLE handle =
        CreateFileW(folder.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD read = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                       &owner, nullptr, &dacl, nullptr, &descriptor);
    CloseHandle(handle);
    if (read != ERROR_SUCCESS) return false;
    const std::unique_ptr<void, decltype(&LocalFree)> freed(descriptor, &LocalFree);
    const TokenSids me = ThisUsersSids();
    if (owner == nullptr || !(SameSid(owner, me.user) || SameSid(owner, me.owner))) return false;
    if (dacl == nullptr) return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) return false;
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        // Inherited by what is made inside only, not a right over the folder itself.
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        // Any other kind of grant is not understood here: refused.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kWriteRights) == 0) continue;
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (SameSid(sid, me.user) || SameSid(sid, me.owner) || IsWellKnown(sid, WinLocalSystemSid) ||
            IsWellKnown(sid, WinBuiltinAdministratorsSid))
            continue;
        return false;
    }
    return true;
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
    // Others could plant log files there that the report reads.
    if (!OnlyThisUserWritesInto(folder)) return std::string();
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
