// The event loop of the unattended run, which opens no window: the plain
// poll loop on POSIX systems, the message loop on Windows (where the
// dispatcher's answer and the console's stop requests are messages too).
#pragma once

#include <memory>

#include "system/event_loop.h"

std::unique_ptr<EventLoop> CreateUnattendedLoop();
