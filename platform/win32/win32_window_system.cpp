/*
 * Forwards each request to a Win32 function; the caller owns the returned form but only borrows
 * the sound output.
 */
#include "platform/win32/win32_window_system.h"

#include "platform/win32/win32_form_window.h"
#include "platform/win32/win32_sounds.h"

std::unique_ptr<FormWindow> Win32WindowSystem::BuildForm(const FormLayout& layout, FormEvents& events) {
    return BuildWin32FormWindow(layout, events);
}

SoundOutput& Win32WindowSystem::Sounds() { return Win32DesktopSounds(); }
