/*
 * Drives the loop's turns over registry_: Run repeats ProcessUntil, which runs what is ready and
 * calls SleepAndRun only when nothing was. How ready work is found and how the loop sleeps is left
 * to the derived class.
 */
#include "system/registry_event_loop.h"

#include <utility>

#include "system/loop_clock.h"

void RegistryEventLoop::Run() {
    // Cleared on entry, so a quit left from an earlier run does not end this one.
    quit_ = false;
    while (!quit_) ProcessUntil(LoopNow() + std::chrono::hours(24));
}

void RegistryEventLoop::ProcessPending() {
    // Bounded, so a peer that keeps the socket readable cannot hold the caller.
    for (int pass = 0; pass < 64 && !quit_; ++pass)
        if (!RunReady() && !registry_.HasPosted()) return;
}

void RegistryEventLoop::ProcessUntil(Clock::time_point deadline) {
    // Once anything ran, the call returns without sleeping, even well before the deadline.
    if (RunReady() || registry_.HasPosted()) {
        ProcessPending();
        return;
    }
    // A deadline already past still gets the ready work above, but no sleep.
    if (LoopNow() >= deadline) return;
    SleepAndRun(deadline);
}

void RegistryEventLoop::Post(Callback callback) { registry_.Post(std::move(callback)); }

std::unique_ptr<SocketWatch> RegistryEventLoop::CallAfter(int ms, Callback callback) {
    return registry_.AddTimer(ms, std::move(callback));
}

std::unique_ptr<SocketWatch> RegistryEventLoop::Watch(std::intptr_t handle, Readiness readiness, Callback callback) {
    return registry_.AddWatch(handle, readiness, 0, std::move(callback));
}
