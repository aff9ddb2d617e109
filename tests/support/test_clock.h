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
#include <vector>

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

    // At the first pass of the loop at which `ready` holds: moves the clock
    // by `by`, then runs `then`. Until then `ready` is asked at every pass
    // (by a timer due at once, which needs no message to wake the loop), so
    // the loop does not sleep meanwhile.
    void AdvanceWhen(EventLoop& loop, std::function<bool()> ready, Clock::duration by,
                     std::function<void()> then = {}) {
        auto check = std::make_shared<Check>();
        check->ready = std::move(ready);
        check->by = by;
        check->then = std::move(then);
        checks_.push_back(check);
        Arm(loop, check);
    }

private:
    struct Check {
        std::function<bool()> ready;
        Clock::duration by{};
        std::function<void()> then;
        std::unique_ptr<SocketWatch> timer;
    };

    void Arm(EventLoop& loop, const std::shared_ptr<Check>& check) {
        check->timer = loop.CallAfter(0, [this, &loop, weak = std::weak_ptr<Check>(check)] {
            const std::shared_ptr<Check> held = weak.lock();
            if (!held) return;
            if (!held->ready()) {
                Arm(loop, held); // ends the running timer's handle, which the loop allows
                return;
            }
            Advance(held->by);
            if (held->then) held->then();
        });
    }

    std::atomic<Clock::rep> ticks_;
    // Destroyed with the clock, which stops their timers.
    std::vector<std::shared_ptr<Check>> checks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
