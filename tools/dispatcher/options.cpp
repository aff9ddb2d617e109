#include "tools/dispatcher/options.h"
#include "tools/option_cursor.h"

#include <string_view>
#include <utility>

namespace {

// "3", "0.5" or "2.25": seconds as plain digits, so "1e9" or "-1" are mistakes.
bool ParseSeconds(std::string_view text, double& out) {
    if (text.empty() || text.size() > 12) return false;
    double value = 0, scale = 0;
    bool digits = false;
    for (char c : text) {
        if (c == '.' && scale == 0) {
            scale = 1;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                scale /= 10;
                value += (c - '0') * scale;
            }
        } else {
            return false;
        }
    }
    if (!digits || value <= 0 || value > 86400.0 * 365) return false;
    out = value;
    return true;
}

} // namespace

DispatcherParse ParseDispatcherOptions(int argc, char** argv) {
    DispatcherParse result;
    DispatcherOptions& o = result.options;
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
    OptionCursor cursor(argc, argv);
    while (cursor.Next()) {
        const std::string_view arg = cursor.Arg();
        const std::string_view name = cursor.Name();
        const bool inlineValue = cursor.HasInlineValue();
        auto value = [&] { return cursor.Value(); };

        if (name == "--help" || name == "-h" || name == "--once" || name == "--version") {
            if (inlineValue) return fail(std::string(name) + " takes no value");
            (name == "--once" ? o.once : name == "--version" ? o.version : o.help) = true;
        } else if (name == "--path") {
            const auto v = value();
            if (!v || v->empty()) return fail("--path needs a file name");
            o.path = std::string(*v);
        } else if (name == "--timeout") {
            const auto v = value();
            if (!v) return fail("--timeout needs a number of seconds");
            double seconds = 0;
            if (!ParseSeconds(*v, seconds))
                return fail("--timeout: '" + std::string(*v) + "' is not a positive number of seconds");
            o.timeoutSeconds = seconds;
        } else if (arg.starts_with("-")) {
            return fail("unknown option '" + std::string(arg) + "'");
        } else {
            return fail("unexpected argument '" + std::string(arg) + "'");
        }
    }
    return result;
}
