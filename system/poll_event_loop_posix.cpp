#include "system/poll_event_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

class PollEventLoop::Handle : public SocketWatch {
public:
    Handle(PollEventLoop& loop, std::uint64_t id) : loop_(loop), id_(id), alive_(loop.alive_) {}
    ~Handle() override {
        if (*alive_) loop_.entries_.erase(id_);
    }
    void SetEnabled(bool enabled) override {
        if (!*alive_) return;
        const auto it = loop_.entries_.find(id_);
        if (it != loop_.entries_.end()) it->second.enabled = enabled;
    }

private:
    PollEventLoop& loop_;
    std::uint64_t id_;
    std::shared_ptr<bool> alive_;
};

PollEventLoop::~PollEventLoop() { *alive_ = false; }

void PollEventLoop::Run() {
    quit_ = false;
    while (!quit_) ProcessUntil(Clock::now() + std::chrono::hours(24));
}

void PollEventLoop::Post(Callback callback) { posted_.push_back(std::move(callback)); }

std::unique_ptr<SocketWatch> PollEventLoop::CallAfter(int ms, Callback callback) {
    const std::uint64_t id = nextId_++;
    Entry e;
    e.timer = true;
    e.due = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    e.callback = std::make_shared<Callback>(std::move(callback));
    entries_.emplace(id, std::move(e));
    return std::make_unique<Handle>(*this, id);
}

std::unique_ptr<SocketWatch> PollEventLoop::Watch(std::intptr_t handle, Readiness readiness, Callback callback) {
    const std::uint64_t id = nextId_++;
    Entry e;
    e.handle = handle;
    e.readiness = readiness;
    e.callback = std::make_shared<Callback>(std::move(callback));
    entries_.emplace(id, std::move(e));
    return std::make_unique<Handle>(*this, id);
}

int PollEventLoop::MillisecondsUntilNextTimer(Clock::time_point deadline) const {
    Clock::time_point next = deadline;
    for (const auto& [id, e] : entries_)
        if (e.timer && e.enabled) next = std::min(next, e.due);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000));
}

bool PollEventLoop::RunReady(int pollTimeoutMs) {
    bool ran = false;

    // Callbacks posted before this pass; those they post wait for the next.
    std::vector<Callback> posted;
    posted.swap(posted_);
    for (auto& callback : posted) {
        callback();
        ran = true;
    }

    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    for (const auto& [id, e] : entries_) {
        if (e.timer || !e.enabled) continue;
        fds.push_back(
            {static_cast<int>(e.handle), static_cast<short>(e.readiness == Readiness::Read ? POLLIN : POLLOUT), 0});
        ids.push_back(id);
    }
    if (!posted_.empty() || ran) pollTimeoutMs = 0;
    if (!fds.empty() || pollTimeoutMs > 0) {
        const int n = ::poll(fds.data(), fds.size(), pollTimeoutMs);
        if (n > 0) {
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                // A callback run earlier in this pass may have stopped this watch.
                const auto it = entries_.find(ids[i]);
                if (it == entries_.end() || !it->second.enabled) continue;
                const std::shared_ptr<Callback> callback = it->second.callback;
                (*callback)();
                ran = true;
            }
        }
    }

    const Clock::time_point now = Clock::now();
    std::vector<std::uint64_t> due;
    for (const auto& [id, e] : entries_)
        if (e.timer && e.enabled && e.due <= now) due.push_back(id);
    for (const std::uint64_t id : due) {
        const auto it = entries_.find(id);
        if (it == entries_.end() || !it->second.enabled) continue;
        it->second.enabled = false; // once
        const std::shared_ptr<Callback> callback = it->second.callback;
        (*callback)();
        ran = true;
    }
    return ran;
}

void PollEventLoop::ProcessPending() {
    // Bounded, so a peer that keeps the socket readable cannot hold the caller.
    for (int pass = 0; pass < 64 && !quit_; ++pass)
        if (!RunReady(0) && posted_.empty()) return;
}

void PollEventLoop::ProcessUntil(Clock::time_point deadline) {
    if (RunReady(0) || !posted_.empty()) {
        ProcessPending();
        return;
    }
    if (Clock::now() >= deadline) return;
    RunReady(MillisecondsUntilNextTimer(deadline));
}
