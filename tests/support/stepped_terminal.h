// A terminal on 127.0.0.1 that plays its writes in step with the form
// instead of with the clock: it reads the request, writes each of its writes
// only once the test has seen the form handle the one before as a read of
// its own, and hands over all it received after the request once the
// connection is closed. So "two reads" are two reads however loaded the
// machine is, and a missing or extra confirmation is never a matter of how
// long the peer waited for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/loopback_peer.h"

class SteppedTerminal {
public:
    // `onAccept` is written the moment the connection is accepted, before
    // the request is read.
    explicit SteppedTerminal(std::vector<std::string> writes, std::string onAccept = {})
        : writes_(std::move(writes)), onAccept_(std::move(onAccept)) {}
    SteppedTerminal(const SteppedTerminal&) = delete;
    SteppedTerminal& operator=(const SteppedTerminal&) = delete;

    std::string PortText() const { return peer_.PortText(); }

    // From the test's thread: the form has handled `reads` reads of this
    // connection; the next write may go.
    void ReadsHandled(std::size_t reads) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            handled_ = reads;
        }
        cv_.notify_all();
    }

    // What came after the request, once the connection has closed; none when
    // it did not close within the hang guard.
    std::optional<std::string> ReceivedAfterTheRequest() {
        if (received_.wait_for(kHangGuard) != std::future_status::ready) return std::nullopt;
        return received_.get();
    }

private:
    static constexpr std::chrono::seconds kHangGuard{20};

    void Play(LoopbackPeer& peer, int fd) {
        if (played_) return; // one connection is played
        played_ = true;
        if (!onAccept_.empty()) LoopbackPeer::Write(fd, onAccept_);
        peer.ReadFrame(fd, static_cast<int>(std::chrono::milliseconds(kHangGuard).count()));
        for (std::size_t i = 0; i < writes_.size(); ++i) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!cv_.wait_for(lock, kHangGuard, [&] { return handled_ >= i; })) break;
            lock.unlock();
            LoopbackPeer::Write(fd, writes_[i]);
        }
        // Until the end of the stream: everything the form sent has arrived.
        result_.set_value(peer.ReadAtLeast(fd, std::size_t{1} << 30,
                                           static_cast<int>(std::chrono::milliseconds(kHangGuard).count())));
    }

    const std::vector<std::string> writes_;
    const std::string onAccept_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::size_t handled_ = 0;
    bool played_ = false; // the peer's thread's only
    std::promise<std::string> result_;
    std::future<std::string> received_ = result_.get_future();
    LoopbackPeer peer_{[this](LoopbackPeer& p, int fd) { Play(p, fd); }}; // last: its thread sees the rest made
};
