// SIGTERM, SIGINT and SIGHUP as a request to stop, for the unattended run:
// the waits see it and end, so the run can still report, close and exit
// instead of dying with nothing reported.
#pragma once

// Installs the handlers and wakes the event loop when a signal arrives.
// Needs the application object; calling it again does nothing.
void WatchStopSignals();
// A stop signal has arrived since WatchStopSignals.
bool StopRequested();
