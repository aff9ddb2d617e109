/*
 * Runs a program with fork and execv and gathers its standard output and error through two pipes.
 * Pump is the one place that reads them: it appends to out_ and err_ and closes a pipe at its end,
 * while WaitForLine and WaitForExit call it in a loop until their deadline. The exit status is
 * kept in status_ once the child has been reaped, and from then on the pid is no longer signalled
 * or waited for.
 */
#include "support/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Env& env) {
    int out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the new program; the copies dup2 makes
    // below do not inherit the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        // A test that crashes must not leave its simulator running.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        execv(args[0], args.data());
        // Reached only when execv failed. _exit skips the exit handlers and buffered output copied
        // from the test process, and WaitForExit then reports 127.
        _exit(127);
    }
    // The parent must drop its write ends, or the pipes would never report end of output.
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        // Reaps the killed child so that it does not remain as a zombie.
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

bool ChildProcess::Pump(std::chrono::steady_clock::time_point deadline) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    // Rounded up, so that a remainder below one millisecond does not become a poll that returns at
    // once.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (outFd_ < 0 && errFd_ < 0) return false;
    // A timeout or an interrupted poll is not the end of output, hence true. poll ignores a
    // descriptor of -1, so a closed pipe needs no special case.
    if (poll(fds, 2, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) return true;
    bool open = false;
    for (int i = 0; i < 2; ++i) {
        int& fd = i == 0 ? outFd_ : errFd_;
        std::string& text = i == 0 ? out_ : err_;
        if (fd < 0) continue;
        // A hang-up counts too: read then returns what is left, and 0 once the pipe is empty.
        if (fds[i].revents != 0) {
            char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fd);
                fd = -1;
                continue;
            }
        }
        open = true;
    }
    return open;
}

std::optional<std::string> ChildProcess::WaitForLine(std::string_view needle, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::size_t end;
        while ((end = out_.find('\n', consumed_)) != std::string::npos) {
            std::string line = out_.substr(consumed_, end - consumed_);
            consumed_ = end + 1;
            if (line.find(needle) != std::string::npos) return line;
        }
        // Pump returns false only from a call that added no text, so no complete line is missed
        // here. A last line without a newline is never returned.
        if (std::chrono::steady_clock::now() >= deadline || !Pump(deadline)) return std::nullopt;
    }
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_ && pid_ > 0) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = raw;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        // Reading while waiting keeps the child from blocking on a full pipe. The 20 ms slice lets
        // an exit be noticed soon, and the sleep prevents a busy loop once both pipes are closed.
        if (!Pump(std::min(deadline, std::chrono::steady_clock::now() + 20ms))) std::this_thread::sleep_for(5ms);
    }
    // Whatever the child printed before it ended is still in the pipes.
    while (Pump(std::chrono::steady_clock::now() + 100ms) && std::chrono::steady_clock::now() < deadline) {}
    if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
}

unsigned long ChildProcess::Id() const { return static_cast<unsigned long>(pid_); }

void ChildProcess::Signal(int signal) {
    if (pid_ > 0 && !status_) kill(pid_, signal);
}

ToolRun RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    ChildProcess child(argv);
    ToolRun run;
    // Has to come before the output is copied, since this call is what reads the pipes.
    run.exitCode = child.WaitForExit(limit);
    run.out = child.Stdout();
    run.err = child.Stderr();
    return run;
}

std::string ToolPath(const char* name) { return std::string(ULK_BINARY_DIR) + "/tools/" + name; }
