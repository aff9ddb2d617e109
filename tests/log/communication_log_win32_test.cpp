// The log against what Windows itself can put at the daily name: a file
// another program holds open, a read-only file, a symbolic link.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include "log_fixture.h"
#include "system/log_file.h"

namespace {

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class OpenHandle {
public:
    explicit OpenHandle(HANDLE h) : h_(h) {}
    ~OpenHandle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

TEST_F(CommunicationLogTest, DailyFileHeldByAnotherWriterSendsTheTextToAFallback) {
    WriteFile(kDaily, "written earlier\r\n");
    // As another instance holds it: writing, others may only read.
    const OpenHandle other(CreateFileA(kDaily.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(other.valid());
    AppendToCommunicationLog("client> x", Fixed(kNoon));
    EXPECT_EQ(Files(), (FileMap{{kDaily, "written earlier\r\n"}, {kNoonFallback, "client> x\r\n"}}));
}

TEST_F(CommunicationLogTest, DailyFileOpenForReadingStillTakesTheLine) {
    WriteFile(kDaily, "written earlier\r\n");
    // A viewer that lets others write, as a log viewer does.
    const OpenHandle reader(CreateFileA(kDaily.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(reader.valid());
    AppendToCommunicationLog("client> x", Fixed(kNoon));
    EXPECT_EQ(Files(), (FileMap{{kDaily, "written earlier\r\n12:43:28 client> x\r\n"}}));
}

TEST_F(CommunicationLogTest, ReadOnlyDailyFileSendsEveryTextToAFallbackAndStaysAsItWas) {
    WriteFile(kDaily, "written earlier\r\n");
    ASSERT_TRUE(SetFileAttributesA(kDaily.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        // Wine keeps the attribute as the file's mode, which root writes through.
        const OpenHandle probe(CreateFileA(kDaily.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        if (probe.valid()) {
            SetFileAttributesA(kDaily.c_str(), FILE_ATTRIBUTE_NORMAL);
            GTEST_SKIP() << "the read-only attribute does not refuse writers here (Wine run as root)";
        }
    }
    AppendToCommunicationLog("client> one", Fixed(At(2014, 5, 26, 12, 43, 28, 1)));
    AppendToCommunicationLog("server> two", Fixed(At(2014, 5, 26, 12, 43, 28, 2)));
    const FileMap files = Files();
    SetFileAttributesA(kDaily.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(files, (FileMap{{kDaily, "written earlier\r\n"},
                              {"Komunikace20140526124328001.log", "client> one\r\n"},
                              {"Komunikace20140526124328002.log", "server> two\r\n"}}));
}

TEST_F(CommunicationLogTest, LinkAtTheDailyNameLeavesItsTargetUntouched) {
    const ScratchDir outside("log-outside");
    const fs::path target = outside / "target";
    WriteFile(target, "someone else's\n");
    if (!CreateSymbolicLinkW(std::wstring(kDaily.begin(), kDaily.end()).c_str(), target.wstring().c_str(), 0)) {
        GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
    }
    AppendToCommunicationLog("client> x", Fixed(kNoon));
    EXPECT_EQ(ReadFile(target), "someone else's\n");
    // Windows opens the link itself and the text goes to a fallback. Wine
    // keeps no reparse point there, and the text replaces the link in its
    // place: still not in the target, which is what matters.
    if (!RunningUnderWine()) {
        EXPECT_EQ(ReadFile(kNoonFallback), "client> x\r\n");
    }
    fs::remove(kDaily);
}

// Grants Everyone `rights` over the folder, beside what it has.
bool GrantEveryone(const fs::path& folder, DWORD rights) {
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &old, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    wchar_t everyone[] = L"Everyone";
    EXPLICIT_ACCESSW grant{};
    grant.grfAccessPermissions = rights;
    grant.grfAccessMode = GRANT_ACCESS;
    grant.grfInheritance = NO_INHERITANCE;
    grant.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    grant.Trustee.ptstrName = everyone;
    PACL updated = nullptr;
    bool done = SetEntriesInAclW(1, &grant, old, &updated) == ERROR_SUCCESS;
    done =
        done && SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.wstring().c_str()), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION, nullptr, nullptr, updated, nullptr) == ERROR_SUCCESS;
    LocalFree(updated);
    LocalFree(descriptor);
    return done;
}

// As on POSIX systems: a per-user folder that others may put files into
// (which the report would read as this user's) is not used; one they may
// only read is.
TEST_F(CommunicationLogTest, PerUserFolderOthersMayWriteIntoIsNotUsed) {
    ASSERT_FALSE(PerUserLogFolder(true).empty()) << "the folder as made, with the rights it inherits";
    ASSERT_TRUE(GrantEveryone(UserFolder(), FILE_GENERIC_READ));
    EXPECT_FALSE(PerUserLogFolder(false).empty());
    ASSERT_TRUE(GrantEveryone(UserFolder(), FILE_ADD_FILE));
    EXPECT_EQ(PerUserLogFolder(false), "");
    // Lines the working directory refuses then go nowhere.
    EXPECT_EQ(PerUserLogFolder(true), "");
}

} // namespace
