// The program's two waits (for a connection, and for the final answer of the
// unattended run) share one rule, written here once.
#pragma once

#include <chrono>
#include <functional>

enum class WaitEnd { Done, TimedOut, Stopped };

// Runs the event loop until `done` holds, more than `seconds` have passed
// since `start`, or a stop signal has arrived. Each turn first runs the
// pending events, then calls `eachTurn`, then tests `done`, and only then
// the clock and the stop request: whatever the last turn handled still
// counts. Between turns it sleeps in the loop until an event or the
// deadline, on the loops' clock (`LoopNow()`), which midnight and clock
// changes do not move; `start` is a time of that clock.
WaitEnd WaitInEventLoop(std::chrono::steady_clock::time_point start, double seconds, const std::function<bool()>& done,
                        const std::function<void()>& eachTurn = {});
