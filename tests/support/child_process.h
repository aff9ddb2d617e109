// A tool under test run as a child process, with its output read through
// pipes under a deadline, so a hung tool fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

class ChildProcess {
public:
    using Env = std::vector<std::pair<std::string, std::string>>;

    // argv[0] is the program's path; env entries are set on top of ours.
    explicit ChildProcess(const std::vector<std::string>& argv, const Env& env = {});
    ~ChildProcess(); // a child still running is killed
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The first new line of standard output that contains needle; none when
    // the output ends or the limit passes first.
    std::optional<std::string> WaitForLine(std::string_view needle, std::chrono::milliseconds limit = 3000ms);
    // Exit status, or none when still running after the limit (or killed by a signal).
    std::optional<int> WaitForExit(std::chrono::milliseconds limit = 3000ms);
    void Signal(int signal);
    // The id the system gave the child.
    unsigned long Id() const;

    const std::string& Stdout() const { return out_; }
    const std::string& Stderr() const { return err_; }

private:
    // Reads what the pipes hold, waiting at most until deadline; false at the end of output.
    bool Pump(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
    std::size_t consumed_ = 0; // bytes of out_ already handed out as lines
    std::optional<int> status_;
};

struct ToolRun {
    std::optional<int> exitCode;
    std::string out;
    std::string err;
};

// Runs a tool to its end (bounded) and collects what it printed.
ToolRun RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds limit = 3000ms);

std::string ToolPath(const char* name); // the built tool in the build tree
