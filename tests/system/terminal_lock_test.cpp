// The terminal's lock on both systems: its names, one holder at a time, and
// a folder that cannot hold it.
#include "system/terminal_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "support/scratch_dir.h"
#include "system/process_id.h"

namespace {

TEST(TerminalLockName, NamesTheTerminalByAddressAndPort) {
    struct Case {
        std::string address;
        int port;
        std::string name;
    };
    // Replacement goes byte by byte, one "_" for each byte not kept: "../../etc/x" keeps its dots
    // and loses three slashes, giving ".._.._etc_x", and the two bytes E8 9A give "__". An empty
    // address leaves two hyphens side by side.
    const Case cases[] = {
        {"127.0.0.1", 2050, "ulkprog-terminal-127.0.0.1-2050.lock"},
        {"192.168.10.200", 1, "ulkprog-terminal-192.168.10.200-1.lock"},
        // No IPv4 address: only letters, digits, "." and "-" are kept.
        {"term-1.local", 2050, "ulkprog-terminal-term-1.local-2050.lock"},
        {"../../etc/x", 2050, "ulkprog-terminal-.._.._etc_x-2050.lock"},
        {"a b\\c:d", 7, "ulkprog-terminal-a_b_c_d-7.lock"},
        {"\xE8\x9A", 2050, "ulkprog-terminal-__-2050.lock"},
        {"", 2050, "ulkprog-terminal--2050.lock"},
    };
    for (const Case& c : cases) EXPECT_EQ(TerminalLockName(c.address, c.port), c.name) << c.address;
    EXPECT_NE(TerminalLockName("127.0.0.1", 2050), TerminalLockName("127.0.0.1", 2051));
    EXPECT_NE(TerminalLockName("127.0.0.1", 2050), TerminalLockName("127.0.0.2", 2050));
}

TEST(TerminalLockName, IsOneFileNameWhateverTheAddressHolds) {
    for (int byte = 1; byte < 256; ++byte) {
        // Where char is signed, values from 128 up arrive as negative characters, so this also
        // covers how the name's filter treats those.
        const std::string name = TerminalLockName(std::string("a") + static_cast<char>(byte) + "b", 2050);
        EXPECT_EQ(name.find_first_of("/\\:*?\"<>| \t\r\n"), std::string::npos) << byte;
    }
}

TEST(TerminalLock, OneHolderAtATimeUntilItsHandleGoes) {
    ScratchDir dir("lock");
    // The folder must end in a separator. A backslash anywhere in the scratch path is taken as the
    // sign of Windows.
    const std::string folder = dir.Path().string() + (dir.Path().string().find('\\') != std::string::npos ? "\\" : "/");
    const std::string name = TerminalLockName("127.0.0.1", 2050);
    TerminalLock first = TakeTerminalLockIn(folder, name);
    ASSERT_EQ(first.state, TerminalLock::State::Held) << first.path << " " << first.error;
    ASSERT_NE(first.handle, nullptr);

    // Another open of the same file is another holder, even in this process.
    const TerminalLock second = TakeTerminalLockIn(folder, name);
    EXPECT_EQ(second.state, TerminalLock::State::HeldByOther);
    // Both attempts are made by this process, so the holder named is the process itself.
    EXPECT_EQ(second.holderPid, CurrentProcessId());
    EXPECT_EQ(second.handle, nullptr);
    // Another terminal is another lock.
    EXPECT_EQ(TakeTerminalLockIn(folder, TerminalLockName("127.0.0.1", 2051)).state, TerminalLock::State::Held);

    // Dropping the handle is what releases the lock. The object first lives on, and its state
    // still reads Held.
    first.handle.reset();
    const TerminalLock third = TakeTerminalLockIn(folder, name);
    EXPECT_EQ(third.state, TerminalLock::State::Held) << third.path << " " << third.error;
}

TEST(TerminalLock, AFolderThatIsNotThereHoldsNone) {
    ScratchDir dir("lock");
    const std::string missing = (dir / "missing").string() + "/";
    const TerminalLock lock = TakeTerminalLockIn(missing, TerminalLockName("127.0.0.1", 2050));
    EXPECT_EQ(lock.state, TerminalLock::State::NotAvailable);
    // The folder is what failed, so it is reported here and not the lock file's path.
    EXPECT_EQ(lock.path, missing);
    EXPECT_EQ(lock.error, "cannot be opened");
    EXPECT_NE(lock.systemError, 0);
    EXPECT_EQ(lock.handle, nullptr);
}

// Works in the user's real lock folder, not in a scratch directory, and so cleans up after itself.
TEST(TerminalLockFolder, IsMadeAndTakesALock) {
    TerminalLock failed;
    const std::string folder = TerminalLockFolder(failed);
    ASSERT_FALSE(folder.empty()) << failed.path << " " << failed.error;
    EXPECT_TRUE(folder.ends_with("ulkprog/") || folder.ends_with("ulkprog\\")) << folder;
    // A name of this process's own, so parallel tests never meet on it.
    const std::string name = "ulkprog-terminal-test-" + std::to_string(CurrentProcessId()) + ".lock";
    TerminalLock lock = TakeTerminalLock(name);
    EXPECT_EQ(lock.state, TerminalLock::State::Held) << lock.path << " " << lock.error;
    // Released before the removal, because Windows can refuse to delete a file that is still open.
    lock.handle.reset();
    // With an error code, remove does not throw, and a failed removal does not fail the test.
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(folder + name), ignored); // Windows leaves it
}

} // namespace
