/*
 * Gives the unattended run a poll-based event loop, owned by the caller.
 */
#include "platform/unattended_loop.h"

#include "platform/core/poll_event_loop.h"

std::unique_ptr<EventLoop> CreateUnattendedLoop() { return std::make_unique<PollEventLoop>(); }
