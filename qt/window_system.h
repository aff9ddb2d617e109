// The Qt window system: the QApplication, its loop, the window builder and
// the desktop's sounds.
#pragma once

#include <memory>

#include "components/window_system.h"

// Creates the process's QApplication; one per process.
std::unique_ptr<WindowSystem> CreateQtWindowSystem(int& argc, char** argv);
