// The per-system leaves under the log file's portable part
// (system/log_file.cpp): opening, looking at and writing one file, each the
// system's own way. For the leaves and system/log_file.cpp alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// An open file: a descriptor on POSIX systems, a HANDLE on Windows.
using LogFileHandle = std::intptr_t;
// No file: -1 on both (INVALID_HANDLE_VALUE on Windows).
inline constexpr LogFileHandle kNoLogFile = -1;

// Opens the named file for appending, created when missing, never through a
// link at the name; kNoLogFile when it cannot be opened.
LogFileHandle OpenLogFileForAppending(const std::string& name);
// Creates the named file for writing, never an existing one nor through a
// link; kNoLogFile when it cannot be made, with `nameTaken` when the name
// was there already.
LogFileHandle CreateNewLogFile(const std::string& name, bool& nameTaken);
// Whether the open file is a plain file on a disk (not a device, pipe,
// directory or link opened as itself).
bool IsPlainLogFile(LogFileHandle file);
// Whether the open file's last byte is not a LF; a file that cannot be read
// back counts as ending whole. On POSIX systems the look is made under the
// file's lock, which the close lets go.
bool LogFileEndsInsideALine(LogFileHandle file);
// Writes all the bytes, resuming a write the system cut short.
bool WriteToLogFile(LogFileHandle file, std::string_view bytes);
// Whether the open file holds no byte.
bool LogFileIsEmpty(LogFileHandle file);
// Closes the file and says whether the close succeeded.
bool CloseLogFile(LogFileHandle file);
// Removes the named file.
void RemoveLogFile(const std::string& name);
