#include "platform/stop_request.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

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
    static QSocketNotifier* notifier = nullptr;
    if (notifier != nullptr) return;
    if (::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        // Lives as long as the process; the event loop only needs to wake up.
        notifier = new QSocketNotifier(g_wakePipe[0], QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char drain[64];
            while (::read(g_wakePipe[0], drain, sizeof drain) > 0) {
            }
        });
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

bool StopRequested() { return g_stop != 0; }
