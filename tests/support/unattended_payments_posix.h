// The real unattended ulkprog paying against the terminal simulator, for
// the report's property tests: a copy of the program in a folder of its own
// (its settings file beside it), run in a working directory the test
// names, and the test's own dispatcher socket that takes what each run
// posts. A run is started and finished apart, so a test can do something
// else while it runs.
#pragma once

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/dispatcher_message.h"
#include "support/child_process.h"

class UnattendedPayments {
public:
    // `root`: a folder of the test's own for the program, its runtime and
    // state folders; `work`: the working directory of every run.
    UnattendedPayments(const std::string& root, std::string work, std::string timeout)
        : root_(root), bin_(root + "/bin"), work_(std::move(work)), runtime_(root + "/run"),
          timeout_(std::move(timeout)) {
        for (const auto& d : {bin_, runtime_}) EXPECT_EQ(mkdir(d.c_str(), 0700), 0) << d;
        std::filesystem::copy_file(std::string(ULK_BINARY_DIR) + "/app/ulkprog", bin_ + "/ulkprog");
        dispatcher_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = runtime_ + "/" + kDispatcherTitleUtf8;
        EXPECT_LT(path.size(), sizeof addr.sun_path) << path;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(bind(dispatcher_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    }
    ~UnattendedPayments() { close(dispatcher_); }
    UnattendedPayments(const UnattendedPayments&) = delete;
    UnattendedPayments& operator=(const UnattendedPayments&) = delete;

    struct Running {
        std::unique_ptr<ChildProcess> terminal;
        std::unique_ptr<ChildProcess> run;
    };
    struct Ended {
        std::optional<bool> postedSuccess; // none: nothing was posted
        std::optional<int> exitStatus;     // none: still running at the limit
        std::string err;
    };

    // Starts a simulator playing `scenario` (with `script`, a script file's
    // path) for this run alone, and the run paying `amount` against it.
    // None when the simulator did not start.
    std::optional<Running> Start(const std::string& scenario, const std::string& amount, bool script = false) {
        Running r;
        r.terminal = std::make_unique<ChildProcess>(
            std::vector<std::string>{ToolPath("ulkprog-termsim"), "--port", "0", script ? "--script" : "--scenario",
                                     scenario, "--terminal-id", "TERM0001", "--confirm-wait-ms", "300", "--once"});
        const auto line = r.terminal->WaitForLine("listening on", std::chrono::seconds(15)); // a hang guard
        EXPECT_TRUE(line.has_value()) << r.terminal->Stderr();
        if (!line) return std::nullopt;
        const std::string port = line->substr(line->rfind(':') + 1);
        {
            std::ofstream ini(bin_ + "/Ulkprog.ini");
            ini << "[Basic]\r\nTerminalIP=127.0.0.1\r\nTerminalPort=" << port << "\r\nTimeout=" << timeout_ << "\r\n";
        }
        r.run = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", work_, bin_ + "/ulkprog", amount},
            ChildProcess::Env{
                {"XDG_RUNTIME_DIR", runtime_}, {"XDG_STATE_HOME", root_ + "/state"}, {"LC_ALL", "C.UTF-8"}});
        return r;
    }

    // Waits for the run's end (a hang guard), then takes what it posted.
    Ended Finish(Running& r) {
        Ended e;
        e.exitStatus = r.run->WaitForExit(std::chrono::milliseconds(15000));
        e.err = r.run->Stderr();
        e.postedSuccess = Posted();
        return e;
    }

private:
    // What the dispatcher got since the last call: the last outcome posted.
    std::optional<bool> Posted() {
        std::optional<bool> last;
        char buffer[64];
        ssize_t n;
        while ((n = recv(dispatcher_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            const auto message = DispatcherMessage::Decode(std::string_view(buffer, static_cast<std::size_t>(n)));
            if (message && message->Outcome()) last = *message->Outcome() == PaymentOutcome::Succeeded;
        }
        return last;
    }

    std::string root_, bin_, work_, runtime_, timeout_;
    int dispatcher_ = -1;
};
