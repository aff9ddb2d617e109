// SIGTERM, SIGINT and SIGHUP as a request to stop, for the unattended run:
// the waits see it and end, so the run can still report, close and exit
// instead of dying with nothing reported. On Windows the requests are
// WM_CLOSE and WM_ENDSESSION(TRUE) to a hidden top-level window of the class
// kStopWindowClass (and the console's Ctrl+C when there is one).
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
// window's WM_ENDSESSION(TRUE), after the stop request is raised and before
// the window procedure returns. On POSIX systems the
// session's end is a signal, which the waits see like any other: nothing calls
// it. An empty function clears it; `finish` may clear it while it runs.
void OnSessionEnd(std::function<void()> finish);

// While money is in flight (a request handed to the terminal, its outcome not
// yet settled), the session's end is asked to wait: on Windows the hidden
// window gives the system its reason (ShutdownBlockReasonCreate, shown at
// logoff) and answers WM_QUERYENDSESSION with no. The run stops only when the
// session really ends (WM_ENDSESSION(TRUE)), so a logoff that is cancelled
// leaves it to finish. On POSIX systems the session's end is a signal, and
// nothing is held.
void HoldSessionEnd(bool hold);

#ifdef _WIN32
// The reason the logoff screen shows while a run holds the session's end.
inline constexpr wchar_t kSessionEndHeldReason[] =
    L"A card payment at the terminal is not finished yet; ending the session now may leave it in doubt.";
#endif
