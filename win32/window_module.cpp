// On Windows the window system is part of the program: the system's window
// calls cost the unattended run nothing, so there is no module to load.
#include "components/window_module.h"

#include "win32/window_system.h"

std::unique_ptr<WindowSystem> LoadWindowSystem(int&, char**, std::string& error) {
    error.clear();
    return std::make_unique<Win32WindowSystem>();
}
