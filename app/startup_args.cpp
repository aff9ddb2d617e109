#include "app/startup_args.h"

#include <utility>

namespace {
std::vector<std::string>& Storage() {
    static std::vector<std::string> args;
    return args;
}
} // namespace

void SetParamStrings(std::vector<std::string> args) { Storage() = std::move(args); }

const std::vector<std::string>& ParamStrings() { return Storage(); }

UnattendedArguments TakeArguments(const std::vector<std::string>& args) {
    UnattendedArguments a;
    a.given = !args.empty();
    if (args.size() >= 1) a.amount = args[0];
    if (args.size() >= 2) a.variableSymbol = args[1];
    if (args.size() >= 3) a.cashback = args[2];
    return a;
}
