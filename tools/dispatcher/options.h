// Command line of ulkprog-dispatcher.
#pragma once

#include <optional>
#include <string>

#include "tools/option_values.h"

struct DispatcherOptions {
    std::string path; // POSIX: empty for the default dispatcher socket path
    bool once = false;
    std::optional<double> timeoutSeconds;
    bool help = false;
    bool version = false;
};

using DispatcherParse = ParsedOptions<DispatcherOptions>;

DispatcherParse ParseDispatcherOptions(int argc, char** argv);
