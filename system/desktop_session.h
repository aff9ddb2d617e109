// Whether a window can be opened at all: a program started without arguments
// opens the operator window, and without a desktop it says so instead of
// failing inside the window system.
#pragma once

bool HaveDesktopSession();
