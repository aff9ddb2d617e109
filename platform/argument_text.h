// Command-line arguments arrive in the environment's encoding; inside, every
// text is Windows-1250, as what the operator types into the window is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The argument as Windows-1250, or none when it holds a character without a
// Windows-1250 form (or bytes that are not text in the environment's
// encoding). A C or POSIX locale is taken as UTF-8, as most systems mean it.
std::optional<std::string> ArgumentToCp1250(std::string_view argument);
