// On POSIX systems the contract holds for the plain poll loop of the
// unattended run and for Qt's loop of the operator window.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "event_loops/loop_contract.h"
#include "qt/window_system.h"
#include "system/poll_event_loop.h"

namespace {

WindowSystem& QtSystem() {
    // Static because Qt needs argc and argv to stay valid as long as its application object lives.
    static int argc = 1;
    static char name[] = "event_loops_tests";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<WindowSystem> system = [] {
        // Must come before Qt starts, which is when it picks its platform plugin; offscreen needs
        // no display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return CreateQtWindowSystem(argc, argv);
    }();
    return *system;
}

} // namespace

std::unique_ptr<TApplication> MakeApplication(const std::string& loop) {
    // Tests on "qt" share one window system; any other name gets a fresh poll loop.
    if (loop == "qt") return std::make_unique<TApplication>(QtSystem());
    return std::make_unique<TApplication>(std::make_unique<PollEventLoop>());
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

WakeSource::WakeSource() {
    int fds[2] = {-1, -1};
    // Without O_NONBLOCK the last read in Drain would wait for a byte instead of failing with
    // EAGAIN.
    EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    ready_ = fds[0];
    fire_ = fds[1];
}

WakeSource::~WakeSource() {
    ::close(static_cast<int>(ready_));
    ::close(static_cast<int>(fire_));
}

std::intptr_t WakeSource::Handle() const { return ready_; }

// A full pipe drops the byte, but its read end is ready already.
void WakeSource::Fire() { [[maybe_unused]] const ssize_t n = ::write(static_cast<int>(fire_), "x", 1); }

void WakeSource::Drain() {
    char c;
    // Empties the pipe, so one Drain covers several Fire calls.
    while (::read(static_cast<int>(ready_), &c, 1) > 0) {}
}

const SystemsOwnErrors kSystemsOwnErrors{ECONNREFUSED, EINVAL};

INSTANTIATE_TEST_SUITE_P(Loops, PlatformContract, ::testing::Values("poll", "qt"),
                         [](const auto& info) { return std::string(info.param); });
