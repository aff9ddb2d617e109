/*
 * Turns the registry's enabled watches into a poll() call and runs what comes out ready. A pass
 * keeps one order: posted callbacks, ready watches, due timers. SleepAndRun makes the same pass
 * with a timeout that ends at the next timer or the deadline.
 */
#include "system/poll_event_loop.h"

#include <poll.h>

#include <algorithm>
#include <vector>

#include "system/loop_clock.h"

void PollEventLoop::SleepAndRun(Clock::time_point deadline) {
    // Rounded up, so that 0.4 ms left sleeps 1 ms instead of spinning with 0 until the timer is
    // due.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(registry_.NextDue(deadline) - LoopNow()).count();
    // A time already past gives a negative count, which poll() would take as a wait without end.
    RunPass(static_cast<int>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000)));
}

bool PollEventLoop::RunPass(int pollTimeoutMs) {
    bool ran = registry_.RunPosted();

    // Both vectors grow together, so ids[i] names the watch behind fds[i].
    std::vector<pollfd> fds;
    std::vector<LoopRegistry::Id> ids;
    for (const auto& [id, e] : registry_.Entries()) {
        if (e.timer || !e.enabled) continue;
        fds.push_back(
            {static_cast<int>(e.handle), static_cast<short>(e.readiness == Readiness::Read ? POLLIN : POLLOUT), 0});
        ids.push_back(id);
    }
    if (registry_.HasPosted() || ran) pollTimeoutMs = 0;
    if (!fds.empty() || pollTimeoutMs > 0) {
        const int n = ::poll(fds.data(), fds.size(), pollTimeoutMs);
        if (n > 0)
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents != 0 && registry_.RunWatch(ids[i])) ran = true;
    }

    // The clock is read afresh, as poll() may have slept until a timer came due.
    if (registry_.RunDueTimers(LoopNow())) ran = true;
    return ran;
}
