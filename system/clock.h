// Local wall clock for time stamps and log names, with a hook so tests can
// pin it. Waits never use this clock: they measure on std::chrono::steady_clock.
#pragma once

#include <functional>

#include "shared/local_date_time.h"

// The current local date and time, or the override when one is set.
LocalDateTime LocalNow();

// Installs a replacement clock; an empty function restores the real one.
void SetLocalClockForTesting(std::function<LocalDateTime()> clock);
