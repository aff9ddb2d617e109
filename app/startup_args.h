// The process's command line, as the start-up reads it.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The arguments after the executable's name, in their positions, converted
// to Windows-1250; none where an argument could not be converted. They arrive
// split by the system (on Windows, by CommandLineToArgvW); an empty argument
// keeps its place.
using ParamList = std::vector<std::optional<std::string>>;
void SetParamStrings(ParamList args);
const ParamList& ParamStrings();

// argv[1..] converted from the environment's encoding (on Windows: the wide
// command line, see CommandLineArgumentsCp1250).
ParamList ConvertCommandLine(int argc, char** argv);

struct UnattendedArguments {
    bool given = false;         // any argument at all starts the unattended run
    bool refused = false;       // one of the three could not be converted: nothing is sent
    std::string amount;         // position 1
    std::string variableSymbol; // position 2, empty when missing
    std::string cashback;       // position 3, empty when missing; later ones are ignored
};

UnattendedArguments TakeArguments(const ParamList& args);
