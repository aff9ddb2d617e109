// What may lie at the lock's place on Windows: a folder or file others may
// write, or something other than a file, is not trusted.
#include "system/terminal_lock.h"

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>

#include <string>

#include "support/scratch_dir.h"
#include "system/wide_text.h"

namespace {

// Lets everyone make files in (or write) the folder or file at `path`.
DWORD GrantEveryoneWriting(const std::wstring& path) {
    // SECURITY_MAX_SID_SIZE is enough for any SID, so no first call is needed to ask for the size.
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyone;
    if (!CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size)) return GetLastError();
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // current points into descriptor and is not an allocation of its own. The descriptor therefore
    // has to outlive the merge below, and it alone is freed.
    DWORD error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        &current, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return error;
    EXPLICIT_ACCESS_W entry{};
    entry.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE;
    // GRANT_ACCESS adds to the rights already in the list, so the user running the test keeps
    // access.
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    // With TRUSTEE_IS_SID this field carries a pointer to the SID despite its string type, hence
    // the cast.
    entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
    PACL widened = nullptr;
    // Merges the entry into a newly allocated list, which is freed separately once it has been
    // applied.
    error = SetEntriesInAclW(1, &entry, current, &widened);
    if (error == ERROR_SUCCESS) {
        error = SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, widened, nullptr);
        LocalFree(widened);
    }
    LocalFree(descriptor);
    return error;
}

// Keeps the folder in two forms: wide and without a final separator for the Windows calls, UTF-8
// with a final backslash for TakeTerminalLockIn.
class TerminalLockPlacesWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = (dir_ / "locks").wstring();
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr)) << GetLastError();
        folderUtf8_ = Utf8FromWide(folder_) + "\\";
    }

    const std::string kName = TerminalLockName("127.0.0.1", 2050);
    ScratchDir dir_{"lock"};
    std::wstring folder_;
    std::string folderUtf8_;
};

TEST_F(TerminalLockPlacesWin32, AFolderEveryoneMayWriteIntoIsRefused) {
    ASSERT_EQ(GrantEveryoneWriting(folder_), static_cast<DWORD>(ERROR_SUCCESS));
    const TerminalLock lock = TakeTerminalLockIn(folderUtf8_, kName);
    EXPECT_EQ(lock.state, TerminalLock::State::NotAvailable);
    EXPECT_EQ(lock.path, folderUtf8_);
    // S-1-1-0 is the text form of the Everyone SID granted above.
    EXPECT_EQ(lock.error, "may be written by others (S-1-1-0)");
    EXPECT_EQ(GetFileAttributesW((folder_ + L"\\" + WideFromUtf8(kName)).c_str()), INVALID_FILE_ATTRIBUTES)
        << "no file was made there";
}

TEST_F(TerminalLockPlacesWin32, AFileEveryoneMayWriteIsRefused) {
    const std::wstring file = folder_ + L"\\" + WideFromUtf8(kName);
    const HANDLE made =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE) << GetLastError();
    // The file was opened with share mode 0. Left open, it would make other opens fail with a
    // sharing violation, and the lock could be refused for that instead of its permissions.
    CloseHandle(made);
    ASSERT_EQ(GrantEveryoneWriting(file), static_cast<DWORD>(ERROR_SUCCESS));
    const TerminalLock lock = TakeTerminalLockIn(folderUtf8_, kName);
    EXPECT_EQ(lock.state, TerminalLock::State::NotAvailable);
    // The folder has kept its own permissions, so the refusal names the file.
    EXPECT_EQ(lock.path, folderUtf8_ + kName);
    EXPECT_EQ(lock.error, "may be written by others (S-1-1-0)");
}

TEST_F(TerminalLockPlacesWin32, AFolderAtTheNameIsRefused) {
    ASSERT_TRUE(CreateDirectoryW((folder_ + L"\\" + WideFromUtf8(kName)).c_str(), nullptr));
    const TerminalLock lock = TakeTerminalLockIn(folderUtf8_, kName);
    EXPECT_EQ(lock.state, TerminalLock::State::NotAvailable);
    EXPECT_EQ(lock.path, folderUtf8_ + kName);
    EXPECT_EQ(lock.error, "cannot be opened");
    // The error text is general; the system's own number tells why the open failed.
    EXPECT_NE(lock.systemError, 0);
}

} // namespace
