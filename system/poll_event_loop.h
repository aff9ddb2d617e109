// An event loop on poll(): posted callbacks, timers and socket watches, with
// no toolkit and no display. The unattended run needs nothing more, and
// starts in a millisecond instead of loading a window system.
#pragma once

#include <string>

#include "system/registry_event_loop.h"

class PollEventLoop : public RegistryEventLoop {
public:
    void ShowErrorBox(const std::string&, const std::string&) override {}

private:
    bool RunReady() override { return RunPass(0); }
    void SleepAndRun(Clock::time_point deadline) override;
    // One pass in which poll() waits at most `pollTimeoutMs` for a watched
    // handle when nothing else ran; true when anything ran.
    bool RunPass(int pollTimeoutMs);
};
