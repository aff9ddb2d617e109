#include "app/startup_args.h"

#include <utility>

#include "platform/argument_text.h"

namespace {
ParamList& Storage() {
    static ParamList args;
    return args;
}
} // namespace

void SetParamStrings(ParamList args) { Storage() = std::move(args); }

const ParamList& ParamStrings() { return Storage(); }

ParamList ConvertCommandLine(int argc, char** argv) {
    ParamList args;
    for (int i = 1; i < argc; ++i) args.push_back(ArgumentToCp1250(argv[i]));
    return args;
}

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
