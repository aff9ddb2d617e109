// The event loop on Windows: a message loop with posted callbacks, timers
// and readiness watches. A wait with nothing to do sleeps in
// MsgWaitForMultipleObjectsEx until a window message, a watched handle or
// the deadline; socket readiness wakes it through WSAAsyncSelect messages to
// a message-only window of the loop's own.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "system/registry_event_loop.h"

class Win32EventLoop : public RegistryEventLoop {
public:
    Win32EventLoop();
    ~Win32EventLoop() override;
    Win32EventLoop(const Win32EventLoop&) = delete;
    Win32EventLoop& operator=(const Win32EventLoop&) = delete;

    // `handle` is a socket, or a waitable kernel object (an event), which
    // counts as ready while it is signalled; an auto-reset event's signal is
    // taken by the check.
    std::unique_ptr<SocketWatch> Watch(std::intptr_t handle, Readiness readiness, Callback callback) override;
    void ShowErrorBox(const std::string& titleCp1250, const std::string& textCp1250) override;

    // For the loop's window procedure: one of the loop's own messages was
    // dispatched, by this loop or by another message loop of the thread.
    void OnOwnMessage(bool wake);

private:
    // What a watch's handle is (the entry's kind).
    enum WatchKind : int { kObjectWatch = 0, kSocketWatch = 1 };

    bool RunReady() override;
    void SleepAndRun(Clock::time_point deadline) override;
    // Winsock and the loop's window learn of the watches as they change.
    void CallbackPosted() override { Wake(); }
    void WatchAdded(LoopRegistry::Id id, const LoopRegistry::Entry& entry) override;
    void WatchSwitchedOn(LoopRegistry::Id id, const LoopRegistry::Entry& entry) override;
    void WatchRemoved(LoopRegistry::Id id, const LoopRegistry::Entry& entry) override;

    bool RunMessages();
    bool RunReadySockets();
    bool RunSignalledObjects();
    // Sleeps until a message, a signalled object, the next timer or `deadline`.
    void Sleep(Clock::time_point deadline);
    // Tells Winsock which of the socket's events wake the loop: the union of
    // its watches.
    void SelectSocketEvents(std::intptr_t socket);
    void Wake();

    void* window_ = nullptr; // HWND of the message-only window
    // The objects whose signal the sleep took, to run at the next pass.
    std::set<LoopRegistry::Id> signalled_;
    bool wakePosted_ = false;
};
