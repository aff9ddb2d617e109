#include "app/command_line_help_parts.h"

namespace {

constexpr std::string_view kDispatcher = R"(
Dispatcher:
  The outcome is one 12-byte datagram on the Unix datagram socket
  "$XDG_RUNTIME_DIR/Dispečerský program" (under /tmp when XDG_RUNTIME_DIR
  is unset): three little-endian 32-bit numbers, the message 0x8198
  (WM_PAYMENT_RESULT), then 1, 0 for success or 0, 1 for every failure.
  SIGTERM, SIGINT and SIGHUP stop the run; failure is then sent.
)";
// Where the log goes when the working directory takes no file.
constexpr std::string_view kPerUserLog = R"($XDG_STATE_HOME/ulkprog/ (default ~/.local/state/ulkprog/).)";

// Only a window system without a console shows a box; here the help goes
// to standard output, and the manual page holds it too.
constexpr std::string_view kWholeHelp = R"(
The whole help: ulkprog --help, or man ulkprog.
)";

} // namespace

std::string_view DispatcherHelp() { return kDispatcher; }

std::string SettingsHelp(const SettingsPlaces& places) {
    std::string text = R"(
Settings:
  Read from the first of these files that exists, else the defaults apply:
  Ulkprog.ini beside the executable (the name in any letter case),
  $XDG_CONFIG_HOME/ulkprog/Ulkprog.ini (default ~/.config/ulkprog/),
  )";
    text += places.system + kSettingsFileName;
    text += ".";
    return text;
}

std::string_view PerUserLogHelp() { return kPerUserLog; }

std::string_view WholeHelpHint() { return kWholeHelp; }
