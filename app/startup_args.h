// The process's command line, as the start-up reads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/requests.h"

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

// The run's request: "AMOUNT [VS [CASHBACK]]" pays, "--refund AMOUNT [VS]"
// refunds and "--reverse AUTH AMOUNT [CASHBACK]" reverses. The texts go
// into the window's fields as the operator would type them; later
// arguments are ignored.
struct UnattendedArguments {
    bool given = false;   // any argument at all starts the unattended run
    bool refused = false; // one of the request's texts could not be converted: nothing is sent
    RequestKind kind = RequestKind::Payment;
    std::string amount;         // empty when missing
    std::string variableSymbol; // payment and refund; empty when missing
    std::string cashback;       // payment and reversal; empty when missing
    std::string authorization;  // reversal; empty when missing
};

UnattendedArguments TakeArguments(const ParamList& args);

// A setting that turns something on or off: "1", "yes", "true", "on" and
// "0", "no", "false", "off", in any letter case, blanks around them ignored.
// Anything else, an empty text included, gives `otherwise`.
bool ReadSwitchSetting(std::string_view text, bool otherwise);
