// The fixture of the event loops' contract: the suite is one list of cases
// (event_loop_contract_test.cpp); each system's leaf (loops_posix.cpp,
// loops_win32.cpp) says which loops it runs on and gives the few things a
// case needs of the system itself.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "components/application.h"
#include "system/loop_clock.h"

using Clock = std::chrono::steady_clock;

// The application on the loop named by the suite's parameter.
std::unique_ptr<TApplication> MakeApplication(const std::string& loop);

// The processor time this process has used.
double CpuSeconds();

// Something another thread can make ready, for the loop to watch: a pipe on
// POSIX systems, an event on Windows (how stop requests wake the loop).
class WakeSource {
public:
    WakeSource();
    ~WakeSource();
    WakeSource(const WakeSource&) = delete;
    WakeSource& operator=(const WakeSource&) = delete;
    std::intptr_t Handle() const;
    void Fire();
    void Drain();

private:
    std::intptr_t ready_ = -1; // what the loop watches
    std::intptr_t fire_ = -1;  // what Fire makes ready, where that is another handle
};

// The error numbers of the system, as its own documentation has them.
struct SystemsOwnErrors {
    int refused;
    int invalidArgument;
};
extern const SystemsOwnErrors kSystemsOwnErrors;

class PlatformContract : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { app_ = MakeApplication(GetParam()); }
    void TearDown() override {
        app_->ProcessMessages();
        app_.reset();
    }

    EventLoop& Loop() { return app_->Loop(); }

    // `ms` guards against a hang only: a loaded machine may take seconds.
    bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (Clock::now() >= end) return false;
            app_->ProcessMessagesWaiting(LoopNow() + std::chrono::milliseconds(20));
        }
        return true;
    }

    std::unique_ptr<TApplication> app_;
};
