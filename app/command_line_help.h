// The two first arguments that are answered instead of run: "--help" and
// "--version". Neither is an amount, so neither can start a payment; any
// other argument, "--x" included, is still taken as the amount.
#pragma once

#include <string>

#include "system/settings_path.h"

enum class InfoRequest { None, Help, Version };

// Only the exact texts, and only as the first argument.
InfoRequest InfoRequestOf(int argc, const char* const* argv);

// The usage of both modes, how the outcome reaches the dispatcher (window
// message or datagram), the exit status, the settings places in their order
// and the log's places, each as this system has them, and for this
// run the settings file found (settingsFile, empty for none) and the log's
// directory. The paragraph "This run:" is the only one that depends on the
// machine; the manual page leaves it out.
// `perUserFolder`: PerUserLogFolder(false), empty when it is not used.
std::string HelpText(const SettingsPlaces& places, const std::string& settingsFile, const std::string& logDirectory,
                     const std::string& perUserFolder);

// "ulkprog VERSION" and a newline.
std::string VersionText();
