#include "system/desktop_session.h"

// A Windows program always runs on a desktop.
bool HaveDesktopSession() { return true; }
