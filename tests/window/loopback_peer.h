// A terminal stand-in for the tests: a listening socket on 127.0.0.1 with an
// ephemeral port. The kernel completes the connection before Accept, so the
// window's connection wait ends while the test thread is inside a click.
#pragma once

#include <chrono>
#include <string>

class LoopbackPeer {
public:
    LoopbackPeer();
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool Listening() const { return listener_ >= 0; }
    int Port() const { return port_; }
    // Takes the next waiting connection (closing the previous one).
    bool Accept(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
    // Reads up to and including the first ETX; empty when none came in time.
    std::string ReadFrame(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
    bool Send(const std::string& bytes);
    // Whether a connection is waiting to be accepted.
    bool ConnectionWaiting();

private:
    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
    std::string pending_;
};
