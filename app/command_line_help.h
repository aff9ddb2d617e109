// The two first arguments that are answered instead of run: "--help" and
// "--version". Neither is an amount, so neither can start a payment; any
// other argument, "--x" included, is still taken as the amount.
#pragma once

#include <string>

#include "system/settings_path.h"

enum class InfoRequest { None, Help, Version };

// Only the exact texts, and only as the first argument.
InfoRequest InfoRequestOf(int argc, const char* const* argv);

// What the paragraph "This run:" tells, the only one that depends on the
// machine; the manual page leaves it out.
struct ThisRun {
    std::string settingsFile;       // the settings file found, empty for none
    std::string settingsUnreadable; // why it gives only the defaults; empty when it reads
    std::string logDirectory;
    std::string perUserFolder; // PerUserLogFolder(false), empty when it is not used
};

// The usage of both modes, how the outcome reaches the dispatcher (window
// message or datagram), the exit status, the settings places in their order
// and the log's places, each as this system has them, and this run's
// paragraph.
std::string HelpText(const SettingsPlaces& places, const ThisRun& run);

// What a message box shows when there is neither a console nor a file to
// write the help to: a few lines that fit any screen, naming where the whole
// help is and how to write it to a file, and this run's paragraph.
std::string HelpBoxText(const ThisRun& run);

// "ulkprog VERSION" and a newline.
std::string VersionText();
