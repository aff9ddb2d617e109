#include "system/event_loop.h"

// Defined here, out of line, so each interface's type information is made
// once, in the system layer, rather than in every file that uses it.
SocketWatch::~SocketWatch() = default;

EventLoop::~EventLoop() = default;
