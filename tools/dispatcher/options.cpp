/*
 * Reads the command line into DispatcherOptions, or stops at the first mistake with its text in
 * error. OptionCursor splits off the name and any inline value, and the loop matches the name and
 * fetches a value where one is needed. When an option is repeated, its last value stays.
 */
#include "tools/dispatcher/options.h"
#include "tools/option_cursor.h"
#include "tools/option_values.h"

#include <optional>
#include <string_view>

namespace {

// "3", "0.5" or "2.25": seconds as plain digits, so "1e9" or "-1" are
// mistakes; more than zero, at most a year.
bool ParseSeconds(std::string_view text, double& out) {
    // Limits the characters, not the amount: "0.0000000001" just fits, and one more digit is
    // refused.
    if (text.size() > 12) return false;
    const std::optional<double> seconds = ReadPlainSeconds(text, 86400.0 * 365);
    // ReadPlainSeconds accepts "0", so zero is refused here.
    if (!seconds || *seconds <= 0) return false;
    out = *seconds;
    return true;
}

} // namespace

DispatcherParse ParseDispatcherOptions(int argc, char** argv) {
    DispatcherParse result;
    DispatcherOptions& o = result.options;
    OptionCursor cursor(argc, argv);
    while (cursor.Next()) {
        const std::string_view arg = cursor.Arg();
        const std::string_view name = cursor.Name();
        const bool inlineValue = cursor.HasInlineValue();
        auto value = [&] { return cursor.Value(); };

        if (name == "--help" || name == "-h" || name == "--once" || name == "--version") {
            if (inlineValue) return result.Fail(std::string(name) + " takes no value");
            (name == "--once" ? o.once : name == "--version" ? o.version : o.help) = true;
        } else if (name == "--path") {
            // Takes the next argument whatever it looks like: "--path --once" names a file
            // "--once".
            const auto v = value();
            // An empty path means the default one, so "--path=" must not pass for a choice.
            if (!v || v->empty()) return result.Fail("--path needs a file name");
            o.path = std::string(*v);
        } else if (name == "--timeout") {
            const auto v = value();
            if (!v) return result.Fail("--timeout needs a number of seconds");
            double seconds = 0;
            if (!ParseSeconds(*v, seconds))
                return result.Fail("--timeout: '" + std::string(*v) + "' is not a positive number of seconds");
            o.timeoutSeconds = seconds;
        } else if (arg.starts_with("-")) {
            return result.Fail("unknown option '" + std::string(arg) + "'");
        } else {
            return result.Fail("unexpected argument '" + std::string(arg) + "'");
        }
    }
    return result;
}
