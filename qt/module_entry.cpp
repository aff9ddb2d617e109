// The entry of the window module: the program loads it only to open the
// operator window, so the unattended run never maps a GUI library.
#include "components/window_module.h"
#include "qt/window_system.h"

extern "C" __attribute__((visibility("default"))) WindowSystem* ulk_create_window_system(int* argc, char** argv) {
    return CreateQtWindowSystem(*argc, argv).release();
}
