/*
 * Gives the unattended run the Win32 event loop, owned by the caller.
 */
#include "platform/unattended_loop.h"

#include "platform/win32/win32_event_loop.h"

std::unique_ptr<EventLoop> CreateUnattendedLoop() { return std::make_unique<Win32EventLoop>(); }
