// The communication log's file calls: appending a line to the day's file,
// creating a fallback file that never overwrites, and the per-user folder
// that takes the lines the working directory does not. The first two are
// written once (log_file.cpp) over each system's file calls.
#pragma once

#include <string>
#include <string_view>

// Appends the bytes to the named file (a name in the working directory, or a
// path into the per-user folder) in one write where the system takes it
// whole, creating the file when missing. Only a regular file is written, and
// a symbolic link at the name is never followed. When the file does not end
// with LF (a line cut short by an earlier failed write), a LF goes first, so
// the new line starts on a line of its own and the cut one is left without
// the CR of a whole line. False when opening, writing or closing failed; what
// was written before a failure stays. A write past a file size limit fails
// like any other (on POSIX systems SIGXFSZ is ignored from the first call on).
bool AppendToLogFile(const std::string& name, std::string_view bytes);

enum class CreateOutcome { Written, NameTaken, Failed };
// Creates the named file exclusively (never an existing one, nor through a
// link) and writes the bytes into it; a file that took none of them is
// removed again.
CreateOutcome CreateLogFileExclusively(const std::string& name, std::string_view bytes);

// The last place for the log, ending in the system's separator: on Windows
// %LOCALAPPDATA%\ulkprog\, elsewhere $XDG_STATE_HOME/ulkprog/ (an absolute
// XDG_STATE_HOME only; default ~/.local/state/ulkprog/). With `create`, the
// folder (and a missing base above it) is made, mode 0700, when missing.
// Empty when there is no such folder: no home, or something other than a
// directory of this user at its name (a link to one included), or one that
// its group or other users may write into (on Windows: whose access list
// lets anyone but this user, SYSTEM and the Administrators write).
std::string PerUserLogFolder(bool create);

// Whether a file can be made in the working directory now: where --help
// says the lines go. On Windows a probe file is made and removed at once (an
// access check alone does not know what the folder's rights grant); on
// POSIX systems access(2) answers.
bool WorkingDirectoryTakesFiles();
