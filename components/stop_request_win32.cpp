// Stop requests on Windows. ulkprog.exe is a GUI program with no console, so
// they come as window messages to a hidden top-level window of the
// unattended run, of the class kStopWindowClass:
// - WM_QUERYENDSESSION and WM_ENDSESSION: logoff or shutdown. (Windows sends
//   them to top-level windows only, never to message-only ones, hence a
//   top-level window that is never shown.)
// - WM_CLOSE, as "taskkill /PID n" without /F, or any program, posts it.
// Each raises a flag that the waits test, so the run still posts failure,
// closes and exits. The window procedure runs on the main thread from inside
// the wait's own message handling; the wait ends in that very pass, so the
// outcome is posted before the session's end is even announced (the answer
// to WM_QUERYENDSESSION is yes: the run does not hold the session up).
// Ctrl+C, Ctrl+Break and a closed console still count when the program has a
// console after all (started with one attached): the console's handler runs
// on a thread of its own and signals an event the loop watches.
#include "components/stop_request.h"

#include <windows.h>

#include <atomic>

#include "components/application.h"

namespace {

std::atomic<bool> g_stop{false};
HANDLE g_wake = nullptr;

void RaiseStop() {
    g_stop = true;
    if (g_wake != nullptr) SetEvent(g_wake);
}

BOOL WINAPI OnConsoleControl(DWORD type) {
    RaiseStop();
    // For these the system ends the process as soon as the handler returns:
    // hold it a while, so the main thread can report and exit first.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) ::Sleep(4000);
    return TRUE;
}

LRESULT CALLBACK StopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_QUERYENDSESSION: RaiseStop(); return TRUE;
    case WM_ENDSESSION:
        if (wParam != FALSE) RaiseStop();
        return 0;
    case WM_CLOSE:
        // Not destroyed: the run ends the program itself once it has reported.
        RaiseStop();
        return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

void CreateStopWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = StopWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kStopWindowClass;
    if (RegisterClassExW(&wc) == 0) return;
    // Never shown; a tool window keeps it out of Alt+Tab should anything show it.
    CreateWindowExW(WS_EX_TOOLWINDOW, kStopWindowClass, L"ulkprog unattended payment", WS_POPUP, 0, 0, 0, 0, nullptr,
                    nullptr, GetModuleHandleW(nullptr), nullptr);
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
    CreateStopWindow();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool StopRequested() { return g_stop; }
