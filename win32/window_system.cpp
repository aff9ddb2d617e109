#include "win32/window_system.h"

#include "win32/form_window.h"
#include "win32/sounds.h"

std::unique_ptr<FormWindow> Win32WindowSystem::BuildForm(const FormLayout& layout, FormEvents& events) {
    return BuildWin32FormWindow(layout, events);
}

SoundOutput& Win32WindowSystem::Sounds() { return Win32DesktopSounds(); }
