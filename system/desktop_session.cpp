#include "system/desktop_session.h"

#ifdef _WIN32

// A Windows program always runs on a desktop.
bool HaveDesktopSession() { return true; }

#else

#include <cstdlib>
#include <initializer_list>

// An X or Wayland display, or a Qt platform named outright (such as
// offscreen).
bool HaveDesktopSession() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

#endif
