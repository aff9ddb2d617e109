#include "tools/dispatcher/options.h"
#include "tools/common/option_cursor.h"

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

std::string DispatcherUsage() {
    return R"(Usage: ulkprog-dispatcher [OPTION]...
Receives the outcome that ulkprog reports after an unattended payment and
prints one line per message on standard output:
  WM_PAYMENT_RESULT success (1, 0)
  WM_PAYMENT_RESULT failure (0, 1)
Anything else is printed as "unknown message ...".

The message is one datagram of 12 bytes on a Unix-domain datagram socket:
three little-endian unsigned 32-bit integers, the message number 0x8198
(WM_PAYMENT_RESULT), wParam and lParam. The socket is
$XDG_RUNTIME_DIR/Dispečerský program, or /tmp/Dispečerský program when
XDG_RUNTIME_DIR is unset. It is created with mode 0600; a stale socket of
this user at the path is removed first, anything else there is left alone
and the listener refuses to start. The socket is removed on exit.

  --path P       listen on the socket P instead of the default path
  --once         exit with status 0 after the first message
  --timeout S    stop when no message has come for S seconds (decimals
                 allowed); the exit status is then 1 if no message came at all
  -h, --help     show this help and exit
      --version  show the version and exit

The first line printed is "listening on PATH".
Exit status: 0 after a message with --once, or when stopped by SIGINT or
SIGTERM; 1 when nothing came within the time-out or the socket cannot be
created; 2 for a bad command line.
)";
}
