// The answer to --help and --version, shown where the one who asked sees it:
// standard output on POSIX systems; on Windows, where ulkprog.exe is a GUI
// program without a console of its own, the redirected output, the console
// it was started from, or else a message box.
#pragma once

#include <string_view>

// `utf8Text` is lines of UTF-8 ended by LF. A message box, where the system
// has no other way to show it (Windows, started without a console or a
// file), shows `boxText` instead: a text that fits a screen. True when the
// whole text got there.
bool ShowInfoText(std::string_view utf8Text, std::string_view boxText);
