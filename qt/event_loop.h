// The event loop of the operator window: Qt's own, behind the program's loop
// interface.
#pragma once

#include "system/event_loop.h"

class QtEventLoop : public EventLoop {
public:
    void Run() override;
    void Quit() override;
    void ProcessPending() override;
    void ProcessUntil(Clock::time_point deadline) override;
    void Post(Callback callback) override;
    std::unique_ptr<SocketWatch> CallAfter(int ms, Callback callback) override;
    std::unique_ptr<SocketWatch> Watch(std::intptr_t handle, Readiness readiness, Callback callback) override;
    void ShowErrorBox(const std::string& titleCp1250, const std::string& textCp1250) override;
};
