/*
 * Joins the program's window interface to its Win32 parts: the form and the sounds come from their
 * own files, while the yes-or-no question is a message box made here.
 */
#include "win32/window_system.h"

#include "win32/form_window.h"
#include "win32/sounds.h"

#include <windows.h>

#include "system/wide_text.h"

std::unique_ptr<FormWindow> Win32WindowSystem::BuildForm(const FormLayout& layout, FormEvents& events) {
    return BuildWin32FormWindow(layout, events);
}

SoundOutput& Win32WindowSystem::Sounds() { return Win32DesktopSounds(); }

// True only for Yes; a box that could not be shown returns 0 and so counts as No.
bool Win32WindowSystem::Ask(const std::string& titleCp1250, const std::string& questionCp1250) {
    const std::wstring title = WideFromCp1250(titleCp1250);
    const std::wstring question = WideFromCp1250(questionCp1250);
    // Over the active window, No the default: a stray Enter gives nothing up.
    return MessageBoxW(GetActiveWindow(), question.c_str(), title.c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TASKMODAL) == IDYES;
}
