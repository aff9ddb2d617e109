// The event loop of the operator window: Qt's own, behind the program's loop
// interface.
#pragma once

#include <memory>

#include "system/event_loop.h"
#include "system/loop_registry.h"

class QTimer;

class QtEventLoop : public EventLoop {
public:
    QtEventLoop();
    ~QtEventLoop() override;
    QtEventLoop(const QtEventLoop&) = delete;
    QtEventLoop& operator=(const QtEventLoop&) = delete;

    void Run() override;
    void Quit() override;
    void ProcessPending() override;
    void ProcessUntil(Clock::time_point deadline) override;
    void Post(Callback callback) override;
    std::unique_ptr<SocketWatch> CallAfter(int ms, Callback callback) override;
    std::unique_ptr<SocketWatch> Watch(std::intptr_t handle, Readiness readiness, Callback callback) override;
    void ShowErrorBox(const std::string& titleCp1250, const std::string& textCp1250) override;

private:
    // The timers go by the loops' clock, so they are kept here rather than
    // as Qt's timers: one Qt timer wakes the loop when the next is due, and
    // every pass runs those due by the clock, also after a test moved it.
    void RunDueTimers();
    void ArmWake();

    LoopRegistry timers_;
    std::unique_ptr<QTimer> wake_;
};
