// The communication log's two file calls, one per system: appending a line
// to the day's file, and creating a fallback file that never overwrites.
#pragma once

#include <string>
#include <string_view>

// Appends the bytes to the named file in the working directory in one write
// where the system takes it whole, creating the file when missing. Only a
// regular file is written, and a symbolic link at the name is never
// followed. False when opening, writing or closing failed; what was written
// before a failure stays.
bool AppendToLogFile(const std::string& name, std::string_view bytes);

enum class CreateOutcome { Written, NameTaken, Failed };
// Creates the named file exclusively (never an existing one, nor through a
// link) and writes the bytes into it.
CreateOutcome CreateLogFileExclusively(const std::string& name, std::string_view bytes);
