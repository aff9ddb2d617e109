// Loading the window system, which lives in a module of its own beside the
// program, so that a run without a window loads no GUI library at all.
#pragma once

#include <memory>
#include <string>

#include "components/window_system.h"

// The module's one entry point.
extern "C" {
using CreateWindowSystemFunction = WindowSystem* (*)(int* argc, char** argv);
}
inline constexpr char kCreateWindowSystemSymbol[] = "ulk_create_window_system";

// Loads the module and creates the window system; none with `error` set
// when the module cannot be found or loaded.
std::unique_ptr<WindowSystem> LoadWindowSystem(int& argc, char** argv, std::string& error);
