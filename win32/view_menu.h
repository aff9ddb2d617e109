// The traffic view's own menu, in the window's language: copy the selection,
// select everything, save everything to a file. The edit control's own menu
// would be in the system's language and offer editing a read-only view
// cannot do. The menu sends its commands to the view as WM_COMMAND.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

// The menu's commands, as they reach the view.
constexpr UINT kViewCopy = 0x7101;
constexpr UINT kViewSelectAll = 0x7102;
constexpr UINT kViewSave = 0x7103;

// Runs the menu's part of the view's messages: true when `message` was
// the menu's (opened at `lParam`'s point, or one of its commands) and is done.
bool ViewMenuMessage(HWND view, UINT message, WPARAM wParam, LPARAM lParam);
// Writes the view's text to `path` as Windows-1250 with CR LF line ends, as
// the log; false when the file could not be written whole.
bool SaveViewText(HWND view, const std::wstring& path);
