// The paragraphs of the help text that are this system's own: how the
// outcome reaches the dispatcher, where the settings are read from and where
// the log goes.
#pragma once

#include <string>
#include <string_view>

#include "system/settings_path.h"

// "Dispatcher:": the transport of the outcome and what stops a run.
std::string_view DispatcherHelp();

// "Settings:" up to the places' list, without its [Basic] keys.
std::string SettingsHelp(const SettingsPlaces& places);

// "Log:": the daily file, the fallback and the per-user folder.
std::string_view LogHelp();
