// How the undo column names ulkprog: so that the command runs from where
// the report was run, whatever folder that is.
#pragma once

#include <string>
#include <string_view>

// `reportDirectory` is the folder of the report's own program, ending in the
// system's separator (ExecutableDirectory), where ulkprog is installed
// beside it. On Windows (a folder ending in "\") the full path of
// ulkprog.exe in double quotes, as cmd takes it from any folder; elsewhere
// plain "ulkprog" when that folder is on `pathVariable` (PATH), else its
// full path, in single quotes when it holds more than letters, digits and
// "/._+-". "ulkprog" when the folder is not known.
std::string UndoProgram(const std::string& reportDirectory, std::string_view pathVariable);

// UndoProgram for the running report and its environment; the plain name
// when ulkprog is not beside the report.
std::string UndoProgramHere();
