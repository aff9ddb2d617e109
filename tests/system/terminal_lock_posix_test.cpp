// What may lie at the lock's place: nothing another user or a planted file
// made is trusted, and a holder in another process is named and released
// when it dies.
#include "system/terminal_lock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A user that is not this one, for files planted by "another user".
constexpr uid_t kOtherUser = 65534;

// A file that cannot be opened gives empty text, so a comparison with expected contents fails
// instead of throwing.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a folder of mode 0700 inside its own scratch directory. folder_ ends in a slash,
// the form TakeTerminalLockIn is given here, and path_ is where the lock file is expected.
class TerminalLockPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = (dir_ / "locks").string();
        // The umask can only take bits away from 0700, so neither group nor others can write here
        // and the folder itself is no reason for a refusal.
        ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
        folder_ += "/";
        path_ = folder_ + kName;
    }

    const std::string kName = TerminalLockName("127.0.0.1", 2050);
    ScratchDir dir_{"lock"};
    std::string folder_, path_;
};

TEST_F(TerminalLockPlaces, NothingPlantedIsTrusted) {
    // plant gets the folder without its trailing slash, the lock file's path, and a path outside
    // the folder for links to point at. error is compared whole, mode and owner number included.
    struct Case {
        const char* name;
        std::function<void(const std::string& folder, const std::string& path, const std::string& outside)> plant;
        bool onTheFolder; // the folder is refused, else the file
        std::string error;
        bool asRootOnly = false; // needs a file of another user
        bool notAsRoot = false;  // root opens any file
    };
    const std::vector<Case> cases = {
        {"a symbolic link to a file",
         [](auto&, auto& path, auto& outside) {
             // The text is a marker: had the lock written its process id through the link, the
             // check after the attempt would read something else.
             std::ofstream(outside) << "untouched";
             ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
         },
         false, "is a symbolic link"},
        {"a dangling symbolic link",
         [](auto&, auto& path, auto& outside) { ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0); }, false,
         "is a symbolic link"},
        {"a FIFO", [](auto&, auto& path, auto&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false,
         "is not a regular file"},
        {"a folder", [](auto&, auto& path, auto&) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }, false,
         "cannot be opened"},
        {"a file others may write",
         [](auto&, auto& path, auto&) {
             std::ofstream(path) << "1\n";
             // chmod sets the mode exactly, whereas the mode given by the stream depends on the
             // umask: with 022 the file would be 0644, and no longer the case meant here.
             ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
         },
         false, "may be written by others (mode 0666)"},
        {"a file of another user",
         [](auto&, auto& path, auto&) {
             std::ofstream(path) << "1\n";
             // Giving a file away needs root, hence asRootOnly on this case.
             ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
         },
         false, "is not this user's (owner 65534)", true},
        {"a file this user cannot open",
         [](auto&, auto& path, auto&) {
             std::ofstream(path) << "1\n";
             // The owner may read but not write, so opening it for writing fails. Root is not held
             // back by permission bits, hence notAsRoot.
             ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
         },
         false, "cannot be opened", false, true},
        {"a folder others may write into",
         [](auto& folder, auto&, auto&) { ASSERT_EQ(::chmod(folder.c_str(), 0777), 0); }, true,
         "may be written by others (mode 0777)"},
        {"a folder like /tmp", [](auto& folder, auto&, auto&) { ASSERT_EQ(::chmod(folder.c_str(), 01777), 0); }, true,
         "may be written by others (mode 1777)"},
        {"a folder its group may write into",
         [](auto& folder, auto&, auto&) { ASSERT_EQ(::chmod(folder.c_str(), 0770), 0); }, true,
         "may be written by others (mode 0770)"},
        {"a folder of another user",
         [](auto& folder, auto&, auto&) { ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0); }, true,
         "is not this user's (owner 65534)", true},
    };
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.asRootOnly && !root) || (c.notAsRoot && root)) {
            std::printf("left out (%s): %s\n", root ? "run as root" : "not run as root", c.name);
            continue;
        }
        // A new directory for each case, so that nothing planted for one is still there for the
        // next.
        ScratchDir dir("lock");
        const std::string folder = (dir / "locks").string();
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/" + kName;
        const std::string outside = (dir / "outside").string();
        // An ASSERT that fails inside plant returns from the lambda only; the checks below still
        // run for that case.
        c.plant(folder, path, outside);
        // Noted before the attempt. Only the first case creates this file; in the dangling link's
        // case it must still be absent afterwards, or the lock was created through the link.
        const bool outsideExisted = fs::exists(outside);

        const TerminalLock lock = TakeTerminalLockIn(folder + "/", kName);
        EXPECT_EQ(lock.state, TerminalLock::State::NotAvailable);
        EXPECT_EQ(lock.handle, nullptr);
        // The path names the thing refused: the folder with its slash, or the file inside it.
        EXPECT_EQ(lock.path, c.onTheFolder ? folder + "/" : path);
        EXPECT_EQ(lock.error, c.error);
        // Nothing was made or written through a link.
        if (outsideExisted) {
            EXPECT_EQ(ReadAll(outside), "untouched");
        } else {
            EXPECT_FALSE(fs::exists(outside));
        }
        ::chmod(folder.c_str(), 0700); // so the scratch folder can go
    }
}

TEST_F(TerminalLockPlaces, AFolderReachedThroughALinkIsRefused) {
    const std::string link = (dir_ / "link").string();
    // The link leads to the fixture's own private folder, which would be accepted by its real
    // name, so the link alone causes the refusal.
    ASSERT_EQ(::symlink(folder_.c_str(), link.c_str()), 0);
    const TerminalLock lock = TakeTerminalLockIn(link + "/", kName);
    EXPECT_EQ(lock.state, TerminalLock::State::NotAvailable);
    EXPECT_EQ(lock.error, "cannot be opened");
    // Linux says ENOTDIR for a link opened as a directory without following it.
    EXPECT_TRUE(lock.systemError == ELOOP || lock.systemError == ENOTDIR) << lock.systemError;
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(TerminalLockPlaces, TheHoldersFileIsPrivateHoldsItsIdAndGoesWithIt) {
    // A run that ended without leaving (killed) left its file and id behind.
    std::ofstream(path_) << "999999\n";
    // Keeps the leftover file acceptable under any umask: with 002 the stream would have made it
    // 0664, which its group may write.
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    TerminalLock lock = TakeTerminalLockIn(folder_, kName);
    ASSERT_EQ(lock.state, TerminalLock::State::Held) << lock.path << " " << lock.error;
    // The old contents must be gone, not just overwritten from the start: process id 1234 written
    // over "999999\n" without truncation would read "1234\n9\n".
    EXPECT_EQ(ReadAll(path_), std::to_string(::getpid()) + "\n");
    lock.handle.reset();
    EXPECT_FALSE(fs::exists(path_));

    // With no umask to hide extra bits, the mode found below is the one the lock asked for. The
    // old mask is put back before the ASSERT, which could otherwise leave the test process without
    // one.
    const mode_t before = ::umask(0);
    lock = TakeTerminalLockIn(folder_, kName);
    ::umask(before);
    ASSERT_EQ(lock.state, TerminalLock::State::Held);
    struct stat info {};
    ASSERT_EQ(::lstat(path_.c_str(), &info), 0);
    // 07777 drops the file type from st_mode and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A holder in a process of its own: takes the lock, says so on a pipe, and
// waits to be killed.
pid_t StartHolder(const std::string& folder, const std::string& name) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        const TerminalLock lock = TakeTerminalLockIn(folder, name);
        const char said = lock.state == TerminalLock::State::Held ? 'y' : 'n';
        // _exit ends the child without running the exit handlers it inherited from the test
        // process.
        if (::write(ready[1], &said, 1) != 1) ::_exit(1);
        // pause returns after a handled signal, so it is repeated. The loop never ends, which
        // keeps the lock object alive until the process is killed.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    // Blocks until the child has tried the lock. If the child dies first, read returns 0, but only
    // because the parent has closed its own write end above.
    const bool held = pid > 0 && ::read(ready[0], &said, 1) == 1 && said == 'y';
    ::close(ready[0]);
    // A failed fork gives -1 and must not get here, since kill with -1 signals every process it
    // may reach.
    if (!held && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

TEST_F(TerminalLockPlaces, AHolderInAnotherProcessIsNamedAndReleasedWhenItDies) {
    const pid_t holder = StartHolder(folder_, kName);
    ASSERT_GT(holder, 0);
    const TerminalLock refused = TakeTerminalLockIn(folder_, kName);
    EXPECT_EQ(refused.state, TerminalLock::State::HeldByOther);
    EXPECT_EQ(refused.holderPid, static_cast<unsigned long>(holder));

    // Killed, it leaves its file behind, and the lock is free all the same.
    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    // kill returns before the process is gone. Waiting for it ensures that its descriptors are
    // closed, and the lock with them, before the next attempt.
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    EXPECT_TRUE(fs::exists(path_));
    const TerminalLock taken = TakeTerminalLockIn(folder_, kName);
    EXPECT_EQ(taken.state, TerminalLock::State::Held) << taken.path << " " << taken.error;
    EXPECT_EQ(ReadAll(path_), std::to_string(::getpid()) + "\n");
}

TEST(TerminalLockFolder, IsTheUserDatabasesHomeWhateverTheEnvironment) {
    TerminalLock failed;
    const std::string before = TerminalLockFolder(failed);
    ASSERT_FALSE(before.empty()) << failed.path << " " << failed.error;
    ScratchDir dir("lock");
    std::vector<std::pair<const char*, std::string>> saved;
    for (const char* name : {"HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(name);
        // The value is copied because setenv below may invalidate what getenv returned. Empty text
        // stands for a variable that was not set.
        saved.emplace_back(name, value ? value : "");
        ASSERT_EQ(::setenv(name, dir.Path().c_str(), 1), 0);
    }
    const std::string after = TerminalLockFolder(failed);
    // The environment is restored before the checks, so a failed one does not leave later tests
    // with the scratch directory as their home.
    for (const auto& [name, value] : saved) {
        if (value.empty()) {
            ::unsetenv(name);
        } else {
            ::setenv(name, value.c_str(), 1);
        }
    }
    EXPECT_EQ(after, before);
    EXPECT_TRUE(before.ends_with("/.local/state/ulkprog/")) << before;
    EXPECT_FALSE(fs::exists(dir / ".local")) << "nothing is made under $HOME";
}

} // namespace
