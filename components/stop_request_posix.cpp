// Stop signals on POSIX systems: the handler raises a flag and writes a byte
// to a pipe that the event loop watches, so a sleeping wait wakes up.
#include "components/stop_request.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "components/application.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
int g_wakePipe[2] = {-1, -1};

// Only async-signal-safe work here: the flag, and a byte that wakes the loop.
void OnStopSignal(int) {
    g_stop = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wakePipe[1], &byte, 1);
}

} // namespace

void WatchStopSignals() {
    // Never destroyed: it may outlive the loop at exit, and must not touch it then.
    static SocketWatch* watch = nullptr;
    if (watch != nullptr) return;
    if (::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) == 0 && Application() != nullptr) {
        // Lives as long as the process; the loop only needs to wake up.
        watch = Application()
                    ->Loop()
                    .Watch(g_wakePipe[0], EventLoop::Readiness::Read,
                           [] {
                               char drain[64];
                               while (::read(g_wakePipe[0], drain, sizeof drain) > 0) {}
                           })
                    .release();
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

bool StopRequested() { return g_stop != 0; }
