// An event loop on poll(): posted callbacks, timers and socket watches, with
// no toolkit and no display. The unattended run needs nothing more, and
// starts in a millisecond instead of loading a window system.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "system/event_loop.h"

class PollEventLoop : public EventLoop {
public:
    PollEventLoop() = default;
    ~PollEventLoop() override;

    void Run() override;
    void Quit() override { quit_ = true; }
    void ProcessPending() override;
    void ProcessUntil(Clock::time_point deadline) override;
    void Post(Callback callback) override;
    std::unique_ptr<SocketWatch> CallAfter(int ms, Callback callback) override;
    std::unique_ptr<SocketWatch> Watch(std::intptr_t handle, Readiness readiness, Callback callback) override;
    void ShowErrorBox(const std::string&, const std::string&) override {}

private:
    struct Entry {
        bool timer = false;
        Clock::time_point due{};
        std::intptr_t handle = -1;
        Readiness readiness = Readiness::Read;
        bool enabled = true;
        std::shared_ptr<Callback> callback;
    };
    class Handle;
    friend class Handle;

    // One pass over what is ready now; true when anything ran.
    bool RunReady(int pollTimeoutMs);
    int MillisecondsUntilNextTimer(Clock::time_point deadline) const;

    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Entry> entries_;
    std::vector<Callback> posted_;
    bool quit_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
