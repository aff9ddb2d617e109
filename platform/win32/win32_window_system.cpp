#include "platform/win32/win32_window_system.h"

#include "platform/win32/win32_sounds.h"

#ifdef ULK_WIN32_FORM_WINDOW
#include "platform/win32/win32_form_window.h"
#endif

std::unique_ptr<FormWindow> Win32WindowSystem::BuildForm(const FormLayout& layout, FormEvents& events) {
#ifdef ULK_WIN32_FORM_WINDOW
    return BuildWin32FormWindow(layout, events);
#else
    (void)layout;
    (void)events;
    return nullptr;
#endif
}

SoundOutput& Win32WindowSystem::Sounds() { return Win32DesktopSounds(); }

bool Win32WindowSystem::HasFormWindow() {
#ifdef ULK_WIN32_FORM_WINDOW
    return true;
#else
    return false;
#endif
}
