// An instantly answering terminal for the payment figures, on 127.0.0.1 with
// an ephemeral port, serving one connection at a time on its own thread. To
// each request it writes the acknowledgement and then an approving final
// answer, noting the wall-clock moment just before the answer's write, and
// waits (bounded) for the client's confirmation. A flooding terminal first
// writes a given number of 0xFF bytes after the request, in large writes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

struct ServedPayment {
    timespec answerWritten{}; // CLOCK_REALTIME, comparable with socket receive stamps
    bool confirmed = false;
    bool flooded = false; // the whole flood was written in time (true when there is none)
};

class LoopbackTerminal {
public:
    explicit LoopbackTerminal(std::size_t floodBytes = 0);
    ~LoopbackTerminal();
    LoopbackTerminal(const LoopbackTerminal&) = delete;
    LoopbackTerminal& operator=(const LoopbackTerminal&) = delete;

    int Port() const { return port_; }
    // The next payment served, once its connection has ended.
    std::optional<ServedPayment> Take(std::chrono::milliseconds limit);

private:
    void Serve();
    void ServeConnection(int fd);

    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::size_t floodBytes_ = 0;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<ServedPayment> served_;
    std::thread thread_;
};
