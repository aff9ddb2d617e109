/*
 * Keeps the process's converted arguments in one static list and sorts a list of arguments into
 * the fields of a request. The stored list is empty until SetParamStrings fills it, which main
 * does before it creates the form. TakeArguments works only on the list it is passed, not on the
 * stored one.
 */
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
    // The order of these pointers is the order of the arguments: "--reverse 123456 15.00" skips
    // the switch, then fills authorization and amount and leaves cashback empty.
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
    // Ends at the shorter of fields and arguments, so an unconvertible argument past the last
    // field does not set refused.
    for (std::size_t i = 0; i < fields.size() && first + i < args.size(); ++i) {
        if (args[first + i])
            *fields[i] = *args[first + i];
        else
            a.refused = true;
    }
    return a;
}

bool ReadSwitchSetting(std::string_view text, bool otherwise) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    std::string folded;
    // Folds only A to Z, so the result does not depend on the locale.
    for (const char c : text) folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    for (const char* on : {"1", "yes", "true", "on"})
        if (folded == on) return true;
    for (const char* off : {"0", "no", "false", "off"})
        if (folded == off) return false;
    return otherwise;
}
