#include "app/event_wait.h"

#include <algorithm>

#include "components/application.h"
#include "components/stop_request.h"
#include "system/loop_clock.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time at millisecond resolution.
double SecondsSince(Clock::time_point start) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(LoopNow() - start).count()) /
           1000.0;
}

// About four months: far beyond any time-out a run is given.
constexpr double kLongestWaitSeconds = 1.0e7;

// Just past the limit, as the test is "more than". Very long or odd limits
// are capped so the arithmetic cannot overflow.
Clock::time_point WakeAfter(Clock::time_point start, double seconds) {
    const double capped = std::clamp(seconds, 0.0, kLongestWaitSeconds);
    return start + std::chrono::milliseconds(static_cast<long long>(capped * 1000.0) + 1);
}

} // namespace

WaitEnd WaitInEventLoop(Clock::time_point start, double seconds, const std::function<bool()>& done,
                        const std::function<void()>& eachTurn) {
    const Clock::time_point wake = WakeAfter(start, seconds);
    // The first turn only takes what is pending (an error raised inside the
    // call that started the wait is already there).
    for (bool first = true;; first = false) {
        if (first)
            Application()->ProcessMessages();
        else
            Application()->ProcessMessagesWaiting(wake);
        if (eachTurn) eachTurn();
        if (done()) return WaitEnd::Done;
        if (!(SecondsSince(start) <= seconds)) return WaitEnd::TimedOut; // NaN ends at once too
        if (StopRequested()) return WaitEnd::Stopped;
    }
}
