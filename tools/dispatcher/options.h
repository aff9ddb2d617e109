// Command line of ulkprog-dispatcher.
#pragma once

#include <optional>
#include <string>

struct DispatcherOptions {
    std::string path; // POSIX: empty for the default dispatcher socket path
    bool once = false;
    std::optional<double> timeoutSeconds;
    bool help = false;
    bool version = false;
};

struct DispatcherParse {
    DispatcherOptions options;
    std::string error; // empty when the command line was understood
};

DispatcherParse ParseDispatcherOptions(int argc, char** argv);
