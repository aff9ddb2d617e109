// The one event loop everything runs on, behind a small interface so the
// program's code is the same whichever loop carries it: a plain poll loop
// for the unattended run, the toolkit's loop for the operator window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A socket (or pipe) the loop watches for readiness. Destroying the watch
// stops it; that is safe from inside its own callback.
class SocketWatch {
public:
    virtual ~SocketWatch();
    virtual void SetEnabled(bool enabled) = 0;
};

class EventLoop {
public:
    using Clock = std::chrono::steady_clock;
    using Callback = std::function<void()>;
    enum class Readiness { Read, Write };

    virtual ~EventLoop();

    // Handles events until Quit.
    virtual void Run() = 0;
    virtual void Quit() = 0;
    // Handles every pending event and returns as soon as none is left; never waits.
    virtual void ProcessPending() = 0;
    // Handles pending events; when there are none, sleeps until one arrives or
    // `deadline` is reached, on the loops' clock (`LoopNow()`, system/loop_clock.h).
    virtual void ProcessUntil(Clock::time_point deadline) = 0;

    // Runs `callback` from the loop, after what is already queued.
    virtual void Post(Callback callback) = 0;
    // Runs `callback` once, from the loop, `ms` milliseconds from now (0: at the
    // next turn). The returned object cancels it when destroyed.
    virtual std::unique_ptr<SocketWatch> CallAfter(int ms, Callback callback) = 0;
    // Calls `callback` from the loop whenever the native handle is ready.
    virtual std::unique_ptr<SocketWatch> Watch(std::intptr_t handle, Readiness readiness, Callback callback) = 0;

    // An error that ended a command, shown to the operator in a message box.
    // The poll loop has nobody to show it to; the Win32 message loop shows
    // one wherever it runs, the unattended run included, where the form's
    // error handler (ClientSocket1Error) clears every code before it could.
    virtual void ShowErrorBox(const std::string& titleCp1250, const std::string& textCp1250) = 0;
};
