/*
 * Supplies the unattended run with the Win32 event loop, owned by the caller.
 */
#include "components/unattended_loop.h"

#include "win32/event_loop.h"

std::unique_ptr<EventLoop> CreateUnattendedLoop() { return std::make_unique<Win32EventLoop>(); }
