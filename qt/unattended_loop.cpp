/*
 * Makes a new PollEventLoop, owned by the caller, on each call.
 */
#include "components/unattended_loop.h"

#include "system/poll_event_loop.h"

std::unique_ptr<EventLoop> CreateUnattendedLoop() { return std::make_unique<PollEventLoop>(); }
