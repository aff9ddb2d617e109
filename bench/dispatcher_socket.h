// Stands where the dispatcher program would: a datagram socket at the
// dispatcher path, read on its own thread. Each datagram keeps the kernel's
// receive time stamp (SO_TIMESTAMPNS, wall clock), the moment the socket
// received it, not the moment a reader got round to it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "shared/dispatcher_message.h"

struct PostedResult {
    timespec received{};
    DispatcherMessage message;
};

class DispatcherSocket {
public:
    explicit DispatcherSocket(std::string path);
    ~DispatcherSocket();
    DispatcherSocket(const DispatcherSocket&) = delete;
    DispatcherSocket& operator=(const DispatcherSocket&) = delete;

    bool Bound() const { return thread_.joinable(); }
    std::optional<PostedResult> Take(std::chrono::milliseconds limit);

private:
    void Receive();

    std::string path_;
    int fd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<PostedResult> posted_;
    std::thread thread_;
};

double SecondsBetween(const timespec& from, const timespec& to);
