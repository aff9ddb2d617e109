// An event loop that runs its own callbacks: it keeps them in a
// LoopRegistry and runs them in passes, each taking what is ready now.
// Written once for the poll loop and the Win32 message loop; a leaf says how
// one pass finds what is ready and how the loop sleeps when nothing is.
#pragma once

#include <memory>

#include "system/event_loop.h"
#include "system/loop_registry.h"

class RegistryEventLoop : public EventLoop, protected LoopRegistry::Observer {
public:
    void Run() override;
    void Quit() override { quit_ = true; }
    void ProcessPending() override;
    void ProcessUntil(Clock::time_point deadline) override;
    void Post(Callback callback) override;
    std::unique_ptr<SocketWatch> CallAfter(int ms, Callback callback) override;
    std::unique_ptr<SocketWatch> Watch(std::intptr_t handle, Readiness readiness, Callback callback) override;

protected:
    RegistryEventLoop() : registry_(this) {}

    // One pass over what is ready now; true when anything ran.
    virtual bool RunReady() = 0;
    // A pass found nothing and `deadline` lies ahead: sleeps until something
    // is ready, the next timer or `deadline`, then runs a pass.
    virtual void SleepAndRun(Clock::time_point deadline) = 0;

    LoopRegistry registry_;
    bool quit_ = false;
};
