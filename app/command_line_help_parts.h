// The paragraphs of the help text that are this system's own: how the
// outcome reaches the dispatcher, where the settings are read from, and the
// log's per-user folder.
#pragma once

#include <string>
#include <string_view>

#include "system/settings_path.h"

// "Dispatcher:": the transport of the outcome and what stops a run.
std::string_view DispatcherHelp();

// "Settings:" up to the places' list, without its [Basic] keys.
std::string SettingsHelp(const SettingsPlaces& places);

// The per-user folder the log falls back to, as the "Log:" paragraph names it.
std::string_view PerUserLogHelp();

// For a message box instead of the help: where the whole help is.
std::string_view WholeHelpHint();
