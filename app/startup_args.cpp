#include "app/startup_args.h"

#include <utility>

#include "system/argument_text.h"

namespace {
ParamList& Storage() {
    static ParamList args;
    return args;
}
} // namespace

void SetParamStrings(ParamList args) { Storage() = std::move(args); }

const ParamList& ParamStrings() { return Storage(); }

ParamList ConvertCommandLine(int argc, char** argv) { return CommandLineArgumentsCp1250(argc, argv); }

UnattendedArguments TakeArguments(const ParamList& args) {
    UnattendedArguments a;
    a.given = !args.empty();
    std::string* const fields[] = {&a.amount, &a.variableSymbol, &a.cashback};
    for (std::size_t i = 0; i < 3 && i < args.size(); ++i) {
        if (args[i])
            *fields[i] = *args[i];
        else
            a.refused = true;
    }
    return a;
}
