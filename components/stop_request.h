// SIGTERM, SIGINT and SIGHUP as a request to stop, for the unattended run:
// the waits see it and end, so the run can still report, close and exit
// instead of dying with nothing reported. On Windows the requests are
// WM_CLOSE, WM_QUERYENDSESSION and WM_ENDSESSION to a hidden top-level window
// of the class kStopWindowClass (and the console's Ctrl+C when there is one).
#pragma once

#include <functional>

#ifdef _WIN32
// The hidden window's class: a program that wants the run to stop finds it
// with FindWindowW(kStopWindowClass, nullptr) and posts it WM_CLOSE.
inline constexpr wchar_t kStopWindowClass[] = L"UlkprogUnattendedRun";
#endif

// Installs the handlers and wakes the event loop when a signal arrives.
// Needs the application object; calling it again does nothing.
void WatchStopSignals();
// A stop signal has arrived since WatchStopSignals.
bool StopRequested();

// What must be done before the session's end is answered: the system may end
// the process the moment its announcement has been handled, so the waits
// would never see the request. On Windows `finish` runs inside the hidden
// window's WM_QUERYENDSESSION and WM_ENDSESSION(TRUE), after the stop request
// is raised and before the window procedure returns. On POSIX systems the
// session's end is a signal, which the waits see like any other: nothing calls
// it. An empty function clears it; `finish` may clear it while it runs.
void OnSessionEnd(std::function<void()> finish);
