// Stop signals on POSIX systems: the handler raises a flag and writes a byte
// to a pipe whose read end the waits watch.
#include "system/stop_signals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;
int g_stopPipe[2] = {-1, -1};

// Only async-signal-safe work here.
void OnStopSignal(int) { RaiseStopSignal(); }

} // namespace

NativeSocket InstallStopSignals(StopSignalChoice choice) {
    static bool installed = false;
    if (installed) return g_stopPipe[0];
    installed = true;
    // Non-blocking both ways: a handler never waits on a full pipe, a drain
    // never waits on an empty one.
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) g_stopPipe[0] = g_stopPipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    if (choice.hangUp) ::sigaction(SIGHUP, &action, nullptr);
    if (choice.ignoreBrokenPipe) std::signal(SIGPIPE, SIG_IGN);
    return g_stopPipe[0] < 0 ? kNoSocket : g_stopPipe[0];
}

bool StopSignalled() { return g_stop != 0; }

void RaiseStopSignal() {
    g_stop = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_stopPipe[1], &byte, 1);
}

void DrainStopHandle() {
    char drain[64];
    while (::read(g_stopPipe[0], drain, sizeof drain) > 0) {}
}
