// Proof that the application's loop has turned, for a test that checks that
// nothing happened: a fixed pause proves nothing on a slow machine, where the
// loop may not have looked at its sockets at all meanwhile. A connection of
// the probe's own on 127.0.0.1 is watched by the loop; each turn the test
// sends it a byte and runs the loop until the read event has come. An event
// that was due before the byte went out is seen in that pass or earlier, and
// what that pass queued runs by the next turn.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "components/application.h"
#include "support/loopback_peer.h"
#include "system/loop_clock.h"
#include "system/socket_calls.h"

class LoopTurns {
public:
    LoopTurns() {
        int error = 0;
        socket_ = OpenStreamSocket(error);
        EXPECT_NE(socket_, kNoSocket) << error;
        std::uint32_t loopback = 0;
        ParseIPv4("127.0.0.1", loopback);
        const IoResult started = StartConnect(socket_, loopback, static_cast<std::uint16_t>(peer_.Port()));
        EXPECT_NE(started.status, IoStatus::Failed) << started.error;
        EXPECT_TRUE(peer_.Accept(kHangGuardMs));
        watch_ = Application()->Loop().Watch(socket_, EventLoop::Readiness::Read, [this] {
            char bytes[16];
            for (IoResult r; (r = ReceiveSome(socket_, bytes, sizeof bytes)).status == IoStatus::Done;)
                arrived_ += r.bytes;
        });
    }
    ~LoopTurns() {
        watch_.reset();
        CloseSocket(socket_);
    }
    LoopTurns(const LoopTurns&) = delete;
    LoopTurns& operator=(const LoopTurns&) = delete;

    // Runs the loop through `turns` turns; false when one did not come
    // within the hang guard.
    bool Run(int turns = 2) {
        for (int i = 0; i < turns; ++i) {
            const std::uint64_t want = arrived_ + 1;
            if (!peer_.Send("x")) return false;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
            while (arrived_ < want) {
                if (std::chrono::steady_clock::now() >= end) return false;
                Application()->ProcessMessagesWaiting(LoopNow() + std::chrono::milliseconds(50));
            }
        }
        return true;
    }

private:
    static constexpr int kHangGuardMs = 10000;

    LoopbackPeer peer_;
    NativeSocket socket_ = kNoSocket;
    std::uint64_t arrived_ = 0;
    std::unique_ptr<SocketWatch> watch_;
};
