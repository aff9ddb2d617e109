// Stop requests on Windows. ulkprog.exe is a GUI program with no console, so
// they come as window messages to a hidden top-level window of the
// unattended run, of the class kStopWindowClass:
// - WM_ENDSESSION(TRUE): logoff or shutdown. (Windows sends the session's
//   messages to top-level windows only, never to message-only ones, hence a
//   top-level window that is never shown.)
// - WM_CLOSE, as "taskkill /PID n" without /F, or any program, posts it.
// Each raises the system's stop request (system/stop_signals.h), whose flag
// the waits test, so the run still posts failure, closes and exits. The
// window procedure runs on the main thread from inside the wait's own
// message handling. Windows may end the process as soon as WM_ENDSESSION
// has returned, before the wait would see the request: so at the session's
// end the run's finish (OnSessionEnd) is done inside the procedure itself,
// and the outcome is posted and logged before the answer goes back.
// WM_QUERYENDSESSION only asks: it stops nothing, as the logoff may still be
// cancelled (WM_ENDSESSION(FALSE)), and a run stopped then would leave its
// payment in doubt for nothing. While money is in flight (HoldSessionEnd)
// the answer is no and the window carries the reason the logoff screen
// shows; the user may still log off, and WM_ENDSESSION(TRUE) then stops it.
// Ctrl+C, Ctrl+Break and a closed console still count when the program has a
// console after all (started with one attached): the system's console
// handler raises the same request from a thread of its own, and the handle
// it makes readable wakes the loop.
#include "components/stop_request.h"

#include <windows.h>

#include "components/application.h"
#include "system/stop_signals.h"

namespace {

std::function<void()>& SessionEndFinish() {
    static std::function<void()> finish;
    return finish;
}

HWND g_stopWindow = nullptr;
bool g_sessionEndHeld = false;

// The reason goes with the window: made when both are there.
void ShowHoldReason() {
    if (g_stopWindow == nullptr) return;
    if (g_sessionEndHeld)
        ShutdownBlockReasonCreate(g_stopWindow, kSessionEndHeldReason);
    else
        ShutdownBlockReasonDestroy(g_stopWindow);
}

void EndOfSession() {
    RaiseStopSignal();
    // A copy: the finish may clear the one kept.
    if (const std::function<void()> finish = SessionEndFinish()) finish();
}

LRESULT CALLBACK StopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_QUERYENDSESSION: return g_sessionEndHeld ? FALSE : TRUE;
    case WM_ENDSESSION:
        if (wParam != FALSE) EndOfSession();
        return 0;
    case WM_CLOSE:
        // Not destroyed: the run ends the program itself once it has reported.
        RaiseStopSignal();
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
    g_stopWindow = CreateWindowExW(WS_EX_TOOLWINDOW, kStopWindowClass, L"ulkprog unattended payment", WS_POPUP, 0, 0, 0,
                                   0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (g_sessionEndHeld) ShowHoldReason();
}

} // namespace

void WatchStopSignals() {
    // Never destroyed: it may outlive the loop at exit, and must not touch it then.
    static SocketWatch* watch = nullptr;
    static bool windowMade = false;
    // The window first: a program that waits for it to appear may stop the
    // run from then on, and starting Winsock for the handle below takes a
    // while. Messages to it wait in the queue until the first wait runs,
    // which is before anything is sent.
    if (!windowMade) {
        windowMade = true;
        CreateStopWindow();
    }
    if (watch != nullptr) return;
    const NativeSocket handle = InstallStopSignals({});
    if (handle != kNoSocket && Application() != nullptr)
        // Lives as long as the process; the loop only needs to wake up.
        watch = Application()->Loop().Watch(handle, EventLoop::Readiness::Read, [] { DrainStopHandle(); }).release();
}

bool StopRequested() { return StopSignalled(); }

void OnSessionEnd(std::function<void()> finish) { SessionEndFinish() = std::move(finish); }

void HoldSessionEnd(bool hold) {
    if (hold == g_sessionEndHeld) return;
    g_sessionEndHeld = hold;
    ShowHoldReason();
}
