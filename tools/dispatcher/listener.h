// The listening half of ulkprog-dispatcher, one per system: a Unix datagram
// socket on POSIX systems (listener_posix.cpp), a hidden top-level window
// on Windows (listener_win32.cpp).
#pragma once

#include <string>

#include "tools/dispatcher/options.h"

// Listens as the options say; returns the exit status.
int RunListener(const DispatcherOptions& options);
// --help: how this system's listener receives the message.
std::string DispatcherUsage();
