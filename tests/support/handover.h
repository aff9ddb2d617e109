// Texts a peer's script hands from the peer's thread to the test's thread
// once it is done with its connection. The test reads them only after
// Take, never while the script may still write them: without this the two
// threads share the texts with nothing ordering them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class Handover {
public:
    void Give(std::vector<std::string> texts) {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_ = std::move(texts);
        given_ = true;
        cv_.notify_all();
    }

    // The texts given. The wait is a hang guard of seconds: a script that
    // never gives fails the test instead of holding it.
    std::vector<std::string> Take() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, std::chrono::seconds(10), [&] { return given_; }))
            ADD_FAILURE() << "the peer's script never finished its connection";
        return texts_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool given_ = false;
    std::vector<std::string> texts_;
};
