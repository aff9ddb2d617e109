/*
 * Keeps timers and watches in one map by id, with posted callbacks in a vector of their own, and
 * runs them when the loop asks. AddTimer and AddWatch return a Handle, which reaches its entry
 * again only through the id. Timers and watches run through RunHeld and posted callbacks straight
 * from RunPosted; both raise callbacksRun_ before the call.
 */
#include "system/loop_registry.h"

#include <algorithm>
#include <utility>

#include "system/loop_clock.h"

class LoopRegistry::Handle : public SocketWatch {
public:
    Handle(LoopRegistry& registry, Id id) : registry_(registry), id_(id), alive_(registry.alive_) {}
    ~Handle() override {
        if (*alive_) registry_.Remove(id_);
    }
    void SetEnabled(bool enabled) override {
        if (*alive_) registry_.SetEnabled(id_, enabled);
    }

private:
    LoopRegistry& registry_;
    Id id_;
    std::shared_ptr<bool> alive_;
};

void LoopRegistry::Post(Callback callback) {
    posted_.push_back(std::move(callback));
    if (observer_ != nullptr) observer_->CallbackPosted();
}

bool LoopRegistry::RunPosted() {
    std::vector<Callback> posted;
    // The swap empties posted_ before the first callback runs, so a Post from inside a callback
    // cannot invalidate this iteration.
    posted.swap(posted_);
    for (auto& callback : posted) {
        ++callbacksRun_;
        callback();
    }
    return !posted.empty();
}

std::unique_ptr<SocketWatch> LoopRegistry::AddTimer(int ms, Callback callback) {
    const Id id = nextId_++;
    Entry e;
    e.timer = true;
    // A negative delay counts as 0: with ms = -5 the timer is due now, not in the past.
    e.due = LoopNow() + std::chrono::milliseconds(std::max(ms, 0));
    e.callback = std::make_shared<Callback>(std::move(callback));
    entries_.emplace(id, std::move(e));
    return std::make_unique<Handle>(*this, id);
}

std::unique_ptr<SocketWatch> LoopRegistry::AddWatch(std::intptr_t handle, EventLoop::Readiness readiness, int kind,
                                                    Callback callback) {
    const Id id = nextId_++;
    Entry e;
    e.handle = handle;
    e.readiness = readiness;
    e.kind = kind;
    e.callback = std::make_shared<Callback>(std::move(callback));
    const Entry& added = entries_.emplace(id, std::move(e)).first->second;
    if (observer_ != nullptr) observer_->WatchAdded(id, added);
    return std::make_unique<Handle>(*this, id);
}

LoopRegistry::Clock::time_point LoopRegistry::NextDue(Clock::time_point deadline) const {
    // Without an enabled timer the deadline comes back unchanged; with deadline 100 and timers due
    // at 40 and 70 the result is 40.
    Clock::time_point next = deadline;
    for (const auto& [id, e] : entries_)
        if (e.timer && e.enabled) next = std::min(next, e.due);
    return next;
}

bool LoopRegistry::RunDueTimers(Clock::time_point now) {
    // The ids are gathered first because a callback may add or erase entries while the pass goes
    // on. They come in id order, so of two due timers the one added first runs first, even if it
    // was due later.
    std::vector<Id> due;
    for (const auto& [id, e] : entries_)
        if (e.timer && e.enabled && e.due <= now) due.push_back(id);
    bool ran = false;
    for (const Id id : due) {
        // A timer run earlier in this pass may have stopped this one.
        const auto it = entries_.find(id);
        if (it == entries_.end() || !it->second.enabled) continue;
        // Switched off before the call, so a nested pass cannot run it twice and a callback that
        // switches its timer on again has the last word.
        it->second.enabled = false; // once
        RunHeld(it->second);
        ran = true;
    }
    return ran;
}

void LoopRegistry::RunHeld(const Entry& entry) {
    // The entry, and the callback with it, may go while the callback runs.
    const std::shared_ptr<Callback> callback = entry.callback;
    ++callbacksRun_;
    (*callback)();
}

void LoopRegistry::Remove(Id id) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return;
    // Taken out first: what the callback's captures do when they are
    // destroyed, and what the observer does, find the registry whole.
    const Entry removed = std::move(it->second);
    entries_.erase(it);
    if (!removed.timer && observer_ != nullptr) observer_->WatchRemoved(id, removed);
}

void LoopRegistry::SetEnabled(Id id, bool enabled) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return;
    // A timer's due time is left alone, so one switched on again after it ran is due at the next
    // timer pass.
    it->second.enabled = enabled;
    if (enabled && !it->second.timer && observer_ != nullptr) observer_->WatchSwitchedOn(id, it->second);
}
