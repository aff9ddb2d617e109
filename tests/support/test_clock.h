// A clock for the event loops that moves only when the test moves it. Its
// timers and the program's waits end when the test has moved the time past
// them, never sooner and never later, however slow the machine: a time-out
// of 20 s is checked at 19.999 s and at 20 s, in no time. Sockets stay
// real, and a loop with nothing to do still sleeps for real (until a socket
// is ready, or as long as the clock says its deadline is away).
//
// The clock is moved on the loops' thread: directly between the test's own
// calls into the loop, or from the loop (AdvanceLater, AdvanceWhen) while a
// handler the test called waits in it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "system/event_loop.h"
#include "system/loop_clock.h"

class TestClock final : public LoopClock {
public:
    // In place from here on, starting at the steady clock's time now.
    TestClock() : ticks_(Clock::now().time_since_epoch().count()) { SetLoopClockForTesting(this); }
    ~TestClock() {
        *alive_ = false;
        SetLoopClockForTesting(nullptr);
    }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    Clock::time_point Now() const override { return Clock::time_point(Clock::duration(ticks_.load())); }

    void Advance(Clock::duration by) { ticks_ += by.count(); }

    // At the loop's next turn: moves the clock by `by`, then runs `then`.
    void AdvanceLater(EventLoop& loop, Clock::duration by, std::function<void()> then = {}) {
        loop.Post([this, alive = alive_, by, then = std::move(then)] {
            if (!*alive) return;
            Advance(by);
            if (then) then();
        });
    }

    // At the first turn of the loop at which `ready` holds: moves the clock by
    // `by`, then runs `then`. Until then `ready` is asked at every turn, so
    // the loop does not sleep meanwhile.
    void AdvanceWhen(EventLoop& loop, std::function<bool()> ready, Clock::duration by,
                     std::function<void()> then = {}) {
        loop.Post([this, alive = alive_, &loop, ready = std::move(ready), by, then = std::move(then)]() mutable {
            if (!*alive) return;
            if (!ready()) {
                AdvanceWhen(loop, std::move(ready), by, std::move(then));
                return;
            }
            Advance(by);
            if (then) then();
        });
    }

private:
    std::atomic<Clock::rep> ticks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
