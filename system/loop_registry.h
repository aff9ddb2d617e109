// What an event loop that runs its own callbacks has to run: the callbacks
// posted for its next turn, its timers and its readiness watches. Written
// once, so that every such loop keeps the same guard:
//   - each handle holds the registry's token, so destroying or switching it
//     after the registry is gone (or closed) touches nothing;
//   - an entry is looked up again by its id just before it runs, as a
//     callback earlier in the same pass may have stopped or switched it off;
//   - a callback is held by a copy while it runs, so it may destroy its own
//     handle.
// The loop's leaf keeps only what differs by system: how it finds which
// watches are ready, how it sleeps, and what it tells the system when the
// watches change (the Observer).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "system/event_loop.h"

class LoopRegistry {
public:
    using Id = std::uint64_t;
    using Clock = EventLoop::Clock;
    using Callback = EventLoop::Callback;

    struct Entry {
        bool timer = false;
        Clock::time_point due{};  // a timer's
        std::intptr_t handle = 0; // a watch's
        EventLoop::Readiness readiness = EventLoop::Readiness::Read;
        int kind = 0;        // the leaf's own mark of a watch (what sort of handle it is)
        bool enabled = true; // a timer that has run is off
        std::shared_ptr<Callback> callback;
    };

    // What the leaf does when the registry changes: tell the system which
    // handles to wake on, or wake a wait that sleeps. Called from Post,
    // AddWatch and the handles, at once (also from a callback a pass runs).
    class Observer {
    public:
        virtual void CallbackPosted() {}
        virtual void WatchAdded(Id, const Entry&) {}
        // A watch was switched on (it may have been on already).
        virtual void WatchSwitchedOn(Id, const Entry&) {}
        // The watch is gone from Entries() already.
        virtual void WatchRemoved(Id, const Entry&) {}

    protected:
        ~Observer() = default;
    };

    explicit LoopRegistry(Observer* observer = nullptr) : observer_(observer) {}
    ~LoopRegistry() { Close(); }
    LoopRegistry(const LoopRegistry&) = delete;
    LoopRegistry& operator=(const LoopRegistry&) = delete;

    // From here on the handles touch nothing: for a loop that takes itself
    // apart before the registry goes, so no handle reaches it meanwhile.
    void Close() { *alive_ = false; }

    void Post(Callback callback);
    bool HasPosted() const { return !posted_.empty(); }
    // Runs the callbacks posted before this call; those they post wait for
    // the next. True when any ran.
    bool RunPosted();

    // Once, `ms` milliseconds from now on the loops' clock (0 or less: at the next pass that
    // runs timers). The handle cancels it when destroyed.
    std::unique_ptr<SocketWatch> AddTimer(int ms, Callback callback);
    // `kind` is the leaf's, kept in the entry for it.
    std::unique_ptr<SocketWatch> AddWatch(std::intptr_t handle, EventLoop::Readiness readiness, int kind,
                                          Callback callback);

    // For the leaf to find what to wait on; it runs entries only by id.
    const std::map<Id, Entry>& Entries() const { return entries_; }
    // The earlier of `deadline` and the time the next timer that is on is due.
    Clock::time_point NextDue(Clock::time_point deadline) const;

    // Runs the watch `id` if it is still there, on, and `ready` (called only
    // then, with the entry) says it is ready. True when it ran.
    template <class Ready> bool RunWatch(Id id, Ready&& ready) {
        const auto it = entries_.find(id);
        if (it == entries_.end() || it->second.timer || !it->second.enabled || !ready(it->second)) return false;
        RunHeld(it->second);
        return true;
    }
    bool RunWatch(Id id) {
        return RunWatch(id, [](const Entry&) { return true; });
    }
    // Runs every timer that is on and due by `now`, each once. True when any ran.
    bool RunDueTimers(Clock::time_point now);

    // How many callbacks the registry has run, posted ones included: for a
    // loop whose callbacks also run from outside its passes.
    std::uint64_t CallbacksRun() const { return callbacksRun_; }

private:
    class Handle;

    void RunHeld(const Entry& entry);
    void Remove(Id id);
    void SetEnabled(Id id, bool enabled);

    Observer* observer_;
    Id nextId_ = 1;
    std::map<Id, Entry> entries_;
    std::vector<Callback> posted_;
    std::uint64_t callbacksRun_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
