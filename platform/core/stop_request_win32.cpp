// Stop requests on Windows: Ctrl+C, Ctrl+Break, the console being closed,
// logoff and shutdown. The console's handler runs on a thread of its own: it
// raises a flag and signals an event that the event loop watches, so a
// sleeping wait wakes up and the run still reports, closes and exits.
#include "platform/stop_request.h"

#include <windows.h>

#include <atomic>

#include "platform/application.h"

namespace {

std::atomic<bool> g_stop{false};
HANDLE g_wake = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
    g_stop = true;
    if (g_wake != nullptr) SetEvent(g_wake);
    // For these the system ends the process as soon as the handler returns:
    // hold it a while, so the main thread can report and exit first.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) ::Sleep(4000);
    return TRUE;
}

} // namespace

void WatchStopSignals() {
    // Never destroyed: it may outlive the loop at exit, and must not touch it then.
    static SocketWatch* watch = nullptr;
    if (watch != nullptr) return;
    g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (g_wake != nullptr && Application() != nullptr) {
        // The loop takes the event's signal itself; waking it is all that is needed.
        watch = Application()
                    ->Loop()
                    .Watch(reinterpret_cast<std::intptr_t>(g_wake), EventLoop::Readiness::Read, [] {})
                    .release();
    }
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool StopRequested() { return g_stop; }
