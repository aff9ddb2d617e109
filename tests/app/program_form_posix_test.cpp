// A window the system cannot build ends the program with a line and status 1,
// never an exception that aborts it. Each case runs in a child process of its
// own, with its own application on a window system that fails to build.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/Unit1.h"
#include "app/program_form.h"
#include "components/sounds.h"
#include "components/window_system.h"
#include "system/poll_event_loop.h"

namespace {

class NoSounds : public SoundOutput {
public:
    void MessageBeep(unsigned) override {}
    void Beep(unsigned, unsigned) override {}
};

// What the Win32 window system does when CreateWindowExW fails.
class WindowsThatCannotBeBuilt : public WindowSystem {
public:
    EventLoop& Loop() override { return loop_; }
    std::unique_ptr<FormWindow> BuildForm(const FormLayout&, FormEvents&) override {
        throw std::runtime_error("the window cannot be created (error 1158)");
    }
    SoundOutput& Sounds() override { return sounds_; }
    bool Ask(const std::string&, const std::string&) override { return false; }

private:
    PollEventLoop loop_;
    NoSounds sounds_;
};

void CreateOrSayWhy() {
    WindowsThatCannotBeBuilt windows;
    TApplication application(windows);
    std::string error;
    if (!CreateProgramForm(application, error)) {
        std::fprintf(stderr, "refused: %s\n", error.c_str());
        std::exit(1);
    }
    std::exit(0);
}

TEST(ProgramForm, AWindowThatCannotBeBuiltIsRefusedWithTheReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CreateOrSayWhy(), ::testing::ExitedWithCode(1),
                "refused: the window cannot be created \\(error 1158\\)");
}

} // namespace
