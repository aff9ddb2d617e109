#include "system/loop_clock.h"

#include <atomic>

namespace {
// Atomic, as a peer thread of a test may ask for the time as well.
std::atomic<const LoopClock*> replacement{nullptr};
} // namespace

std::chrono::steady_clock::time_point LoopNow() {
    const LoopClock* clock = replacement.load(std::memory_order_acquire);
    return clock != nullptr ? clock->Now() : std::chrono::steady_clock::now();
}

void SetLoopClockForTesting(const LoopClock* clock) { replacement.store(clock, std::memory_order_release); }
