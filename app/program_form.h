// Creating the program's one form, Form1, on the application as main has
// set it up.
#pragma once

#include <string>

#include "components/application.h"

// With a window system, a window that cannot be built (the system out of
// window handles, say) is refused with `error` saying why, as a window
// system that cannot be loaded is, instead of an exception nobody catches.
// Without one (the unattended run) nothing is caught here: that run catches
// what it must itself, and its outcome is the exit status.
bool CreateProgramForm(TApplication& application, std::string& error);
