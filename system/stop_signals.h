// A request to stop turned into a handle that becomes readable, so a wait on
// sockets (the tools' loops) or on the event loop (the program's unattended
// run) wakes up and the run ends normally, cleaning up and reporting on the
// way out instead of dying. POSIX systems: signals, whose handler writes a
// byte to a self-pipe (stop_signals_posix.cpp). Windows: the console's Ctrl+C,
// Ctrl+Break, closing, logoff and shutdown, whose handler sends a datagram to
// a loopback socket (stop_signals_win32.cpp).
#pragma once

#include "system/socket_calls.h"

// What a program stops on beyond SIGINT and SIGTERM (POSIX systems; on
// Windows every program stops on the console's requests alike).
struct StopSignalChoice {
    bool hangUp = false;           // SIGHUP stops too: the program's unattended run
    bool ignoreBrokenPipe = false; // SIGPIPE ignored, so a reader that went away is an error: the tools
};

// Installs the handlers and returns the handle that becomes readable at each
// request: a socket on Windows, a pipe elsewhere, watched for reading like a
// socket. kNoSocket when no handle can be made (the handlers are installed
// even so, and StopSignalled still tells). The first call's choice holds;
// later calls return the same handle and change nothing.
NativeSocket InstallStopSignals(StopSignalChoice choice);
// A request to stop has come since InstallStopSignals.
bool StopSignalled();
// A request from inside the program, as the handlers make it: raises the
// flag and makes the handle readable. Safe in a signal handler.
void RaiseStopSignal();
// Takes what the requests left on the handle, so that it is quiet until the
// next one; StopSignalled stays true.
void DrainStopHandle();
