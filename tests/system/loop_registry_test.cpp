// The registry of the loops that run their own callbacks (the poll loop, the
// Win32 message loop): its guard, without any system underneath. A "pass"
// here is what a leaf does: take the ids of what is ready, then run each by
// its id.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "system/loop_registry.h"

namespace {

using Id = LoopRegistry::Id;
using Readiness = EventLoop::Readiness;

// Every watch that is on counts as ready.
bool RunWatchPass(LoopRegistry& registry) {
    std::vector<Id> ids;
    for (const auto& [id, e] : registry.Entries())
        if (!e.timer && e.enabled) ids.push_back(id);
    bool ran = false;
    for (const Id id : ids)
        if (registry.RunWatch(id)) ran = true;
    return ran;
}

bool RunTimerPass(LoopRegistry& registry) { return registry.RunDueTimers(LoopRegistry::Clock::now()); }

struct ObserverLog : LoopRegistry::Observer {
    void CallbackPosted() override { events.push_back("posted"); }
    void WatchAdded(Id, const LoopRegistry::Entry& e) override { Note("added", e); }
    void WatchSwitchedOn(Id, const LoopRegistry::Entry& e) override { Note("on", e); }
    void WatchRemoved(Id id, const LoopRegistry::Entry& e) override {
        Note("removed", e);
        if (registry != nullptr && registry->Entries().count(id) != 0) events.push_back("still listed");
    }
    void Note(const char* what, const LoopRegistry::Entry& e) {
        events.push_back(std::string(what) + " " + std::to_string(e.handle) + " kind " + std::to_string(e.kind));
    }
    const LoopRegistry* registry = nullptr;
    std::vector<std::string> events;
};

// Sets the flag when the callback that holds it is destroyed.
struct DestroyedFlag {
    explicit DestroyedFlag(bool* flag) : flag_(std::make_shared<bool*>(flag)) {}
    DestroyedFlag(const DestroyedFlag&) = default;
    ~DestroyedFlag() {
        if (flag_.use_count() == 1) **flag_ = true;
    }
    std::shared_ptr<bool*> flag_;
};

std::unique_ptr<SocketWatch> Add(LoopRegistry& registry, bool timer, LoopRegistry::Callback callback) {
    return timer ? registry.AddTimer(0, std::move(callback))
                 : registry.AddWatch(7, Readiness::Read, 0, std::move(callback));
}

TEST(LoopRegistry, AnEntryAnEarlierCallbackStoppedInTheSamePassDoesNotRun) {
    struct Row {
        const char* name;
        bool timer;
        std::function<void(std::unique_ptr<SocketWatch>&)> stop;
    };
    const std::vector<Row> rows = {
        {"watch destroyed", false, [](auto& handle) { handle.reset(); }},
        {"watch switched off", false, [](auto& handle) { handle->SetEnabled(false); }},
        {"timer destroyed", true, [](auto& handle) { handle.reset(); }},
        {"timer switched off", true, [](auto& handle) { handle->SetEnabled(false); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopRegistry registry;
        const auto pass = row.timer ? RunTimerPass : RunWatchPass;
        std::string ran;
        std::unique_ptr<SocketWatch> second;
        // Ids run in the order they were given, so the first runs first.
        auto first = Add(registry, row.timer, [&] {
            ran += '1';
            row.stop(second);
        });
        second = Add(registry, row.timer, [&] { ran += '2'; });
        EXPECT_TRUE(pass(registry));
        EXPECT_EQ(ran, "1");
        if (second != nullptr && !row.timer) {
            // Switched on again, a watch runs at the next pass.
            second->SetEnabled(true);
            ran.clear();
            first.reset();
            EXPECT_TRUE(pass(registry));
            EXPECT_EQ(ran, "2");
        }
    }
}

TEST(LoopRegistry, ATimerRunsOnceAndOnlyWhenDue) {
    LoopRegistry registry;
    int runs = 0;
    auto now = registry.AddTimer(0, [&] { ++runs; });
    auto later = registry.AddTimer(60 * 1000, [&] { runs += 100; });
    const auto deadline = LoopRegistry::Clock::now() + std::chrono::hours(1);
    EXPECT_LE(registry.NextDue(deadline), LoopRegistry::Clock::now());
    EXPECT_TRUE(RunTimerPass(registry));
    EXPECT_FALSE(RunTimerPass(registry));
    EXPECT_EQ(runs, 1);
    // The one that ran no longer counts for the sleep; the later one does.
    EXPECT_GT(registry.NextDue(deadline), LoopRegistry::Clock::now() + std::chrono::seconds(50));
    EXPECT_LT(registry.NextDue(deadline), deadline);
    later.reset();
    EXPECT_EQ(registry.NextDue(deadline), deadline);
    EXPECT_FALSE(registry.RunWatch(1)) << "a timer's id is never run as a watch";
}

TEST(LoopRegistry, AHandleThatOutlivesItsRegistryTouchesNothing) {
    ObserverLog observer;
    {
        LoopRegistry registry(&observer);
        auto watch = registry.AddWatch(5, Readiness::Write, 1, [] {});
        registry.Close();
        observer.events.clear();
        watch->SetEnabled(false);
        watch.reset();
        // Still listed and on: the handles no longer reach the registry.
        ASSERT_EQ(registry.Entries().size(), 1u);
        EXPECT_TRUE(registry.Entries().begin()->second.enabled);
        EXPECT_TRUE(observer.events.empty());
    }
    auto registry = std::make_unique<LoopRegistry>(&observer);
    auto watch = registry->AddWatch(5, Readiness::Read, 0, [] {});
    auto timer = registry->AddTimer(0, [] {});
    registry.reset();
    observer.events.clear();
    watch->SetEnabled(true);
    timer->SetEnabled(false);
    watch.reset();
    timer.reset();
    EXPECT_TRUE(observer.events.empty());
}

TEST(LoopRegistry, ACallbackMayDestroyItsOwnHandleWhileItRuns) {
    for (const bool timer : {false, true}) {
        SCOPED_TRACE(timer ? "timer" : "watch");
        ObserverLog observer;
        LoopRegistry registry(&observer);
        observer.registry = &registry;
        bool destroyed = false;
        bool destroyedWhileRunning = true;
        int runs = 0;
        std::unique_ptr<SocketWatch> self;
        self = Add(registry, timer, [&, flag = DestroyedFlag(&destroyed)] {
            ++runs;
            self.reset();
            // The registry holds the callback until it returns.
            destroyedWhileRunning = destroyed;
        });
        EXPECT_TRUE(timer ? RunTimerPass(registry) : RunWatchPass(registry));
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(destroyedWhileRunning);
        EXPECT_TRUE(destroyed);
        EXPECT_TRUE(registry.Entries().empty());
        EXPECT_FALSE(timer ? RunTimerPass(registry) : RunWatchPass(registry));
        if (!timer) {
            EXPECT_EQ(observer.events.back(), "removed 7 kind 0");
        }
    }
}

// The Win32 leaf tells Winsock which events of a socket wake it from what is
// listed when it hears of a change, and wakes a sleeping wait for a post.
TEST(LoopRegistry, TheObserverHearsOfPostsAndOfEveryChangeToTheWatches) {
    ObserverLog observer;
    LoopRegistry registry(&observer);
    observer.registry = &registry;
    auto watch = registry.AddWatch(9, Readiness::Read, 1, [] {});
    watch->SetEnabled(false);
    watch->SetEnabled(true);
    auto timer = registry.AddTimer(0, [] {});
    timer->SetEnabled(true);
    timer.reset();
    watch.reset();
    registry.Post([] {});
    const std::vector<std::string> expected = {"added 9 kind 1", "on 9 kind 1", "removed 9 kind 1", "posted"};
    EXPECT_EQ(observer.events, expected);
}

TEST(LoopRegistry, CallbacksPostedWhileThePostedRunWaitForTheNextAndEveryRunCounts) {
    LoopRegistry registry;
    std::string order;
    registry.Post([&] {
        order += 'a';
        registry.Post([&] { order += 'c'; });
    });
    registry.Post([&] { order += 'b'; });
    auto watch = registry.AddWatch(3, Readiness::Read, 0, [&] { order += 'w'; });
    auto timer = registry.AddTimer(0, [&] { order += 't'; });
    EXPECT_TRUE(registry.RunPosted());
    EXPECT_EQ(order, "ab");
    EXPECT_TRUE(registry.HasPosted());
    EXPECT_TRUE(registry.RunPosted());
    EXPECT_FALSE(registry.RunPosted());
    EXPECT_TRUE(RunWatchPass(registry));
    EXPECT_TRUE(RunTimerPass(registry));
    EXPECT_EQ(order, "abcwt");
    EXPECT_EQ(registry.CallbacksRun(), 5u);
}

} // namespace
