// The event loop on Windows: a message loop with posted callbacks, timers
// and readiness watches. A wait with nothing to do sleeps in
// MsgWaitForMultipleObjectsEx until a window message, a watched handle or
// the deadline; socket readiness wakes it through WSAAsyncSelect messages to
// a message-only window of the loop's own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "system/event_loop.h"

class Win32EventLoop : public EventLoop {
public:
    Win32EventLoop();
    ~Win32EventLoop() override;
    Win32EventLoop(const Win32EventLoop&) = delete;
    Win32EventLoop& operator=(const Win32EventLoop&) = delete;

    void Run() override;
    void Quit() override { quit_ = true; }
    void ProcessPending() override;
    void ProcessUntil(Clock::time_point deadline) override;
    void Post(Callback callback) override;
    std::unique_ptr<SocketWatch> CallAfter(int ms, Callback callback) override;
    // `handle` is a socket, or a waitable kernel object (an event), which
    // counts as ready while it is signalled; an auto-reset event's signal is
    // taken by the check.
    std::unique_ptr<SocketWatch> Watch(std::intptr_t handle, Readiness readiness, Callback callback) override;
    void ShowErrorBox(const std::string& titleCp1250, const std::string& textCp1250) override;

    // For the loop's window procedure: one of the loop's own messages was
    // dispatched, by this loop or by another message loop of the thread.
    void OnOwnMessage(bool wake);

private:
    enum class Kind { Timer, Socket, Object };
    struct Entry {
        Kind kind = Kind::Timer;
        Clock::time_point due{};
        std::intptr_t handle = 0;
        Readiness readiness = Readiness::Read;
        bool enabled = true;
        bool signalled = false; // an object whose signal the sleep took
        std::shared_ptr<Callback> callback;
    };
    class Handle;
    friend class Handle;

    // One pass over what is ready now; true when anything ran.
    bool RunReady();
    bool RunMessages();
    bool RunPosted();
    bool RunReadySockets();
    bool RunSignalledObjects();
    bool RunDueTimers();
    // Sleeps until a message, a signalled object, the next timer or `deadline`.
    void Sleep(Clock::time_point deadline);
    // Tells Winsock which of the socket's events wake the loop: the union of
    // its watches.
    void SelectSocketEvents(std::intptr_t socket);
    void Wake();
    void Remove(std::uint64_t id);

    void* window_ = nullptr; // HWND of the message-only window
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Entry> entries_;
    std::vector<Callback> posted_;
    bool wakePosted_ = false;
    std::uint64_t callbacksRun_ = 0;
    bool quit_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
