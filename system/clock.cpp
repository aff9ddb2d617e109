/*
 * Routes each reading to the installed replacement clock, or to the system clock while the stored
 * function is empty.
 */
#include "system/clock.h"

#include <utility>

#include "system/internal/system_clock.h"

namespace {
std::function<LocalDateTime()>& Override() {
    static std::function<LocalDateTime()> clock;
    return clock;
}
} // namespace

LocalDateTime LocalNow() { return Override() ? Override()() : SystemLocalNow(); }

void SetLocalClockForTesting(std::function<LocalDateTime()> clock) { Override() = std::move(clock); }
