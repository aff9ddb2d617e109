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
    std::vector<std::string*> fields = {&a.amount, &a.variableSymbol, &a.cashback};
    std::size_t first = 0;
    if (!args.empty() && args[0] && *args[0] == "--refund") {
        a.kind = RequestKind::Refund;
        fields = {&a.amount, &a.variableSymbol};
        first = 1;
    } else if (!args.empty() && args[0] && *args[0] == "--reverse") {
        a.kind = RequestKind::Reversal;
        fields = {&a.authorization, &a.amount, &a.cashback};
        first = 1;
    }
    for (std::size_t i = 0; i < fields.size() && first + i < args.size(); ++i) {
        if (args[first + i])
            *fields[i] = *args[first + i];
        else
            a.refused = true;
    }
    return a;
}
