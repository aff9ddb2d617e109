// The operator window of a built or installed ulkprog, driven from outside
// as its user drives it: the program started with no arguments on an X
// server of the test's own (Xvfb), found by its title, clicked and typed into
// with xdotool, and a field's text read back by copying it to the clipboard
// (xclip). Nothing of the program is linked in: what runs is the artefact,
// with its own start-up and its own loading of the window module.
#pragma once

#include <filesystem>
#include <string>

// How the program is started: a shell command line run in a working
// directory of the test's, with PATH led by pathFirst when given (a desktop
// entry's Exec line names the program without its folder).
struct ProgramStart {
    std::string commandLine;
    std::filesystem::path pathFirst;
    std::filesystem::path expectedProgram; // what /proc/PID/exe of the window's process must be
    std::filesystem::path terminalSimulator;
};

// Opens the window by start; asserts its title, its client area of 1005x532
// and the program behind it; types amount into "Částka", clicks "Platba"
// against the simulator (approving) and waits until the result field shows
// "Transakce úspěšná". Failures are the test's (check HasFatalFailure()).
void PayThroughTheWindow(const ProgramStart& start, const std::string& amount);

// The Exec line of a desktop entry, its field codes (%f, %U, ...) left out.
std::string DesktopEntryExec(const std::filesystem::path& desktopFile);
