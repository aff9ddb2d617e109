// A terminal slow to accept, on 127.0.0.1: its listener's queue is full, so
// a connect gets no answer until Open() makes room; the client's next try
// (the system repeats a connect about a second later) then gets in. Made of
// the system layer's socket calls, so it is the same on every system.
#pragma once

#include <chrono>
#include <thread>
#include <vector>

#include "support/loopback_peer.h"
#include "system/socket_calls.h"

class SlowToAccept {
public:
    SlowToAccept() : peer_({}, 0) { Fill(); }
    ~SlowToAccept() { Open(); }
    SlowToAccept(const SlowToAccept&) = delete;
    SlowToAccept& operator=(const SlowToAccept&) = delete;

    // Fills the listener's queue (again, after Open): the next connects get no answer.
    void Fill() {
        std::uint32_t loopback = 0;
        ParseIPv4("127.0.0.1", loopback);
        for (int i = 0; i < 8; ++i) {
            int error = 0;
            const NativeSocket socket = OpenStreamSocket(error);
            if (socket == kNoSocket) continue;
            StartConnect(socket, loopback, static_cast<std::uint16_t>(peer_.Port()));
            fillers_.push_back(socket);
        }
        // Full once a filler waits to be taken (the queue holds one); the
        // limit guards against a hang only.
        SocketWait wait{peer_.ListenerFd(), false, false};
        int error = 0;
        WaitForSockets(&wait, 1, 10000, error);
    }

    // Ends the fillers and takes the ones that got in, so the queue is empty.
    void Open() {
        for (NativeSocket socket : fillers_) CloseSocket(socket);
        fillers_.clear();
        const NativeSocket listener = peer_.ListenerFd();
        for (;;) {
            SocketWait wait{listener, false, false};
            int error = 0;
            if (WaitForSockets(&wait, 1, 0, error) <= 0) break;
            std::string host;
            int port = 0;
            const NativeSocket taken = AcceptConnection(listener, host, port);
            if (taken == kNoSocket) break;
            CloseSocket(taken);
        }
    }
    LoopbackPeer& Peer() { return peer_; }

private:
    LoopbackPeer peer_;
    std::vector<NativeSocket> fillers_;
};
