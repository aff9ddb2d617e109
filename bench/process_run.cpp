/*
 * Starts a program with posix_spawn and measures its wall time, CPU time and peak memory until it
 * ends. The constructor stamps the start and spawns the child. WaitForLine can then read its
 * captured output, and Wait reaps it and fills the result. Wait gives up the process id, so a
 * later Wait returns a default result and the destructor has nothing left to kill. A child still
 * held at destruction is killed and reaped.
 */
#include "bench/process_run.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// An inherited entry is dropped when its name is in extra, so the child sees one value for it:
// with LC_ALL in extra, an inherited LC_ALL=C goes and LC_ALL=C.UTF-8 is appended.
std::vector<std::string> MergedEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : extra) replaced = replaced || k == name;
        if (!replaced) env.push_back(entry);
    }
    for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
    return env;
}

// The pointers lead into the given strings, which must stay alive and unchanged until the spawn
// returns. The closing null ends the array, as exec requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

} // namespace

ChildRun::ChildRun(const ProcessSpec& launch) {
    std::vector<std::string> argv = launch.argv;
    std::vector<std::string> env = MergedEnvironment(launch.env);
    std::vector<char*> argvP = Pointers(argv);
    std::vector<char*> envP = Pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (launch.captureStdout) {
        // Close-on-exec keeps both pipe ends out of the started program; the copy made by dup2
        // onto stdout does not carry the flag.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (launch.quietStderr) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!launch.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.workDir.c_str());

    started_ = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid_, argvP[0], &actions, nullptr, argvP.data(), envP.data());
    posix_spawn_file_actions_destroy(&actions);
    if (launch.captureStdout) {
        // While the parent held this write end, read would never report end of file after the
        // child's exit.
        close(pipeFds[1]);
        outFd_ = pipeFds[0];
    }
    if (rc != 0) pid_ = -1;
}

ChildRun::~ChildRun() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
}

std::optional<std::string> ChildRun::WaitForLine(const std::string& needle, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t searched = 0;
    for (;;) {
        for (std::size_t eol; (eol = out_.find('\n', searched)) != std::string::npos; searched = eol + 1) {
            const std::string line = out_.substr(searched, eol - searched);
            if (line.find(needle) != std::string::npos) {
                // Drops the match and everything before it, so the next call starts with the
                // following line; without a match the buffer stays whole.
                out_.erase(0, eol + 1);
                return line;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (outFd_ < 0 || left.count() <= 0) return std::nullopt;
        pollfd p{outFd_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which decides whether
        // to give up.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(outFd_, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        out_.append(buf, static_cast<std::size_t>(n));
    }
}

ProcessResult ChildRun::Wait(std::chrono::milliseconds limit) {
    ProcessResult r;
    if (pid_ <= 0) return r;
    // wait4 blocks, so the end is seen the moment it happens; a watchdog
    // thread kills a child that outlives its limit.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    const pid_t pid = pid_;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        // The predicate is tested before sleeping, so a child that ends before this thread gets
        // here is not missed.
        if (!cv.wait_for(lock, limit, [&] { return done; })) kill(pid, SIGKILL);
    });
    int status = 0;
    rusage usage{};
    pid_t got;
    do {
        // wait4 reports the usage of this one child, where getrusage would sum over all children
        // reaped so far.
        got = wait4(pid_, &status, 0, &usage);
    } while (got < 0 && errno == EINTR);
    // Taken before the watchdog is joined, so that its shutdown does not count as wall time.
    const auto ended = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_one();
    watchdog.join();
    pid_ = -1;
    if (got <= 0) return r;
    r.wallSeconds = std::chrono::duration<double>(ended - started_).count();
    r.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    r.maxRssKiB = usage.ru_maxrss;
    r.exited = WIFEXITED(status);
    // A child ended by a signal, the watchdog's included, has exited false and code -1.
    r.exitCode = r.exited ? WEXITSTATUS(status) : -1;
    return r;
}

void ChildRun::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Gives the child two seconds to act on SIGTERM before the watchdog sends SIGKILL.
    Wait(std::chrono::milliseconds(2000));
}

ProcessResult RunToEnd(const ProcessSpec& launch, std::chrono::milliseconds limit) {
    ChildRun child(launch);
    return child.Wait(limit);
}
