// The time the event loops go by: when a timer is due, how long a loop
// sleeps, and how long the program's waits (for a connection, for the final
// answer, the quiet time after connecting) have lasted. It is the steady
// clock, which midnight and clock changes do not move, unless a test puts a
// clock of its own in place to move the time itself: its timers and waits
// then end when it says so, while sockets stay real.
#pragma once

#include <chrono>

class LoopClock {
public:
    using Clock = std::chrono::steady_clock;

    virtual Clock::time_point Now() const = 0;

protected:
    ~LoopClock() = default;
};

// The loops' time now.
std::chrono::steady_clock::time_point LoopNow();

// Puts `clock` in place of the steady clock; nullptr puts the steady clock
// back. Called while no loop runs, on the loops' thread.
void SetLoopClockForTesting(const LoopClock* clock);
