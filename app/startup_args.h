// The process's command line, as the start-up reads it.
#pragma once

#include <string>
#include <vector>

// The arguments after the executable's name, in their positions. On this
// platform they arrive already split; an empty argument keeps its place.
void SetParamStrings(std::vector<std::string> args);
const std::vector<std::string>& ParamStrings();

struct UnattendedArguments {
    bool given = false;    // any argument at all starts the unattended run
    std::string amount;    // position 1
    std::string variableSymbol; // position 2, empty when missing
    std::string cashback;  // position 3, empty when missing; later ones are ignored
};

UnattendedArguments TakeArguments(const std::vector<std::string>& args);
