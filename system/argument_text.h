// Command-line arguments arrive in the environment's encoding; inside, every
// text is Windows-1250, as what the operator types into the window is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The argument as Windows-1250, or none when it holds a character without a
// Windows-1250 form (or bytes that are not text in the environment's
// encoding). A C or POSIX locale is taken as UTF-8, as most systems mean it.
std::optional<std::string> ArgumentToCp1250(std::string_view argument);

// The process's arguments after the executable's name, in their positions,
// each converted as above (none where it does not convert). On POSIX systems
// they are argv[1..]. Windows hands a program its command line as UTF-16 and
// argv only in the ANSI code page, which has already lost what that code
// page cannot hold: there the wide command line is split again and argv is
// not used.
std::vector<std::optional<std::string>> CommandLineArgumentsCp1250(int argc, char** argv);

// The tools' command line, the executable's name first, as UTF-8: their
// arguments are paths and option values, and a path must keep every letter.
// On Windows the wide command line is split as above (a word holding an
// unpaired surrogate becomes empty, which names no file); elsewhere it is
// argv as it stands.
std::vector<std::string> CommandLineUtf8(int argc, char** argv);
