// A terminal slow to accept, on 127.0.0.1: its listener's queue is full, so
// a connect gets no answer until Open() makes room; the client's next try
// (the system repeats a connect about a second later) then gets in. POSIX.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "support/loopback_peer.h"

class SlowToAccept {
public:
    SlowToAccept() : peer_({}, 0) {
        for (int i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<uint16_t>(peer_.Port()));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            fillers_.push_back(fd);
        }
        usleep(100 * 1000);
    }
    ~SlowToAccept() { Open(); }
    SlowToAccept(const SlowToAccept&) = delete;
    SlowToAccept& operator=(const SlowToAccept&) = delete;

    // Ends the fillers and takes the ones that got in, so the queue is empty.
    void Open() {
        for (int fd : fillers_) ::close(fd);
        fillers_.clear();
        const int listener = peer_.ListenerFd();
        const int flags = ::fcntl(listener, F_GETFL);
        ::fcntl(listener, F_SETFL, flags | O_NONBLOCK);
        for (int fd; (fd = ::accept(listener, nullptr, nullptr)) >= 0;) ::close(fd);
        ::fcntl(listener, F_SETFL, flags);
    }
    LoopbackPeer& Peer() { return peer_; }

private:
    LoopbackPeer peer_;
    std::vector<int> fillers_;
};
