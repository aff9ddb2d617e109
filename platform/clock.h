// Local wall clock for time stamps and log names, with a hook so tests can
// pin it. Waits never use this clock: they measure on std::chrono::steady_clock.
#pragma once

#include <functional>

struct LocalDateTime {
    int year = 1970;     // four digits
    int month = 1;       // 1..12
    int day = 1;         // 1..31
    int hour = 0;        // 0..23
    int minute = 0;      // 0..59
    int second = 0;      // 0..59
    int millisecond = 0; // 0..999
};

// The current local date and time, or the override when one is set.
LocalDateTime LocalNow();

// Installs a replacement clock; an empty function restores the real one.
void SetLocalClockForTesting(std::function<LocalDateTime()> clock);
