// Programs under measurement run as child processes started the same way
// (posix_spawn, no shell), timed from just before the spawn to the moment
// wait4 returns, with the child's own CPU time and peak resident size.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct ProcessSpec {
    std::vector<std::string> argv;                        // argv[0] is the program's path
    std::string workDir;                                  // empty: ours
    std::vector<std::pair<std::string, std::string>> env; // set on top of ours
    bool captureStdout = false;                           // else standard output goes to /dev/null
    bool quietStderr = false;                             // standard error to /dev/null
};

struct ProcessResult {
    bool exited = false; // false: killed (by the deadline or a signal)
    int exitCode = -1;
    double wallSeconds = 0;
    double cpuSeconds = 0; // user + system
    long maxRssKiB = 0;
};

class ChildRun {
public:
    explicit ChildRun(const ProcessSpec& launch);
    ~ChildRun(); // a child still running is killed and reaped
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    bool Started() const { return pid_ > 0; }
    // The first line of standard output holding `needle` (captureStdout only).
    std::optional<std::string> WaitForLine(const std::string& needle, std::chrono::milliseconds limit);
    // Waits for the end; kills the child when it outlives `limit`.
    ProcessResult Wait(std::chrono::milliseconds limit);
    void Stop(); // SIGTERM, then reaps (bounded)

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string out_;
    std::chrono::steady_clock::time_point started_;
};

// Runs to the end (killed after `limit`).
ProcessResult RunToEnd(const ProcessSpec& launch, std::chrono::milliseconds limit);
