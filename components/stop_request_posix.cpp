// Stop signals on POSIX systems: the system's handlers raise the flag and
// make the stop handle readable; the event loop watches it, so a sleeping
// wait wakes up and sees the flag.
#include "components/stop_request.h"

#include "components/application.h"
#include "system/stop_signals.h"

void WatchStopSignals() {
    // Never destroyed: it may outlive the loop at exit, and must not touch it then.
    static SocketWatch* watch = nullptr;
    if (watch != nullptr) return;
    const NativeSocket handle = InstallStopSignals({.hangUp = true});
    if (handle != kNoSocket && Application() != nullptr)
        // Lives as long as the process; the loop only needs to wake up.
        watch = Application()->Loop().Watch(handle, EventLoop::Readiness::Read, [] { DrainStopHandle(); }).release();
}

bool StopRequested() { return StopSignalled(); }

// SIGTERM and SIGHUP leave the run its time: the waits end on them.
void OnSessionEnd(std::function<void()>) {}

void HoldSessionEnd(bool) {}
