#include "app/command_line_help.h"

#include <cstring>
#include <string_view>

#include "ulk_version.h"

InfoRequest InfoRequestOf(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) return InfoRequest::None;
    if (std::strcmp(argv[1], "--help") == 0) return InfoRequest::Help;
    if (std::strcmp(argv[1], "--version") == 0) return InfoRequest::Version;
    return InfoRequest::None;
}

namespace {

constexpr std::string_view kUsage = R"(Usage: ulkprog
  or:  ulkprog AMOUNT [VARIABLE_SYMBOL [CASHBACK]]
  or:  ulkprog --help | --version
Drives a card-payment terminal over TCP.

Without arguments, ulkprog opens the operator window (it needs a desktop
session): open and close the connection, send a payment, a refund or a
reversal, type any frame in notation (<STX>, <FS>, <ETX> ...), send
heartbeats, and watch everything the terminal sends.

With arguments, ulkprog pays once without a window and prints nothing.
AMOUNT and CASHBACK are decimal, with "," or "." (such as 15, 15,50 or
12.5): read whole, blanks at the ends dropped, never below zero; any other
text is refused and nothing is sent. An empty argument means "not given"
and keeps the positions; arguments after the third are ignored.
A successful answer is confirmed to the terminal, and the outcome is
reported to the dispatcher program.
)";

#ifdef _WIN32
constexpr std::string_view kDispatcher = R"(
Dispatcher:
  The outcome is posted as window message 0x8198 (WM_APP + 0x198,
  WM_PAYMENT_RESULT) to the top-level window titled "Dispečerský program":
  wParam 1, lParam 0 for success; wParam 0, lParam 1 for every failure.
  WM_CLOSE to the run's hidden window (class UlkprogUnattendedRun), logoff
  and shutdown stop the run; failure is then posted.
)";
#else
constexpr std::string_view kDispatcher = R"(
Dispatcher:
  The outcome is one 12-byte datagram on the Unix datagram socket
  "$XDG_RUNTIME_DIR/Dispečerský program" (under /tmp when XDG_RUNTIME_DIR
  is unset): three little-endian 32-bit numbers, the message 0x8198
  (WM_PAYMENT_RESULT), then 1, 0 for success or 0, 1 for every failure.
  SIGTERM, SIGINT and SIGHUP stop the run; failure is then sent.
)";
#endif

constexpr std::string_view kExitStatus = R"(
Exit status:
  0  an unattended payment succeeded (success posted), or --help, --version
     or the operator window ended normally;
  1  it failed and the outcome is known: declined, refused input, or
     nothing was sent;
  2  failure was posted but the outcome at the terminal is unknown: the
     request went out and no final answer came, an approval's confirmation
     could not be written wholly, or the run was stopped after sending.
)";

#ifdef _WIN32
constexpr std::string_view kSettings = R"(
Settings:
  Ulkprog.ini beside ulkprog.exe (the name in any letter case), never the
  working directory; without it the defaults apply.)";
constexpr std::string_view kLog = R"(
Log:
  Every frame sent and every piece of data received is appended to the
  daily file Komunikace<yyyymmdd>.log in the working directory; when that
  cannot be written, to a fallback file Komunikace<yyyymmddhhnnsszzz>.log
  there; when the working directory takes neither, to
  %LOCALAPPDATA%\ulkprog\.
)";
#else
constexpr std::string_view kLog = R"(
Log:
  Every frame sent and every piece of data received is appended to the
  daily file Komunikace<yyyymmdd>.log in the working directory; when that
  cannot be written, to a fallback file Komunikace<yyyymmddhhnnsszzz>.log
  there; when the working directory takes neither, to
  $XDG_STATE_HOME/ulkprog/ (default ~/.local/state/ulkprog/).
)";
#endif

constexpr std::string_view kOptions = R"(
Options:
  --help        show this help and exit
  --version     show the version and exit
Only as the first argument; any other argument, one beginning with "--"
included, is taken as the amount.

This run:
  settings file: )";

} // namespace

std::string HelpText([[maybe_unused]] const SettingsPlaces& places, const std::string& settingsFile,
                     const std::string& logDirectory) {
    std::string text(kUsage);
    text += kDispatcher;
    text += kExitStatus;
#ifdef _WIN32
    text += kSettings;
#else
    text += R"(
Settings:
  Read from the first of these files that exists, else the defaults apply:
  Ulkprog.ini beside the executable (the name in any letter case),
  $XDG_CONFIG_HOME/ulkprog/Ulkprog.ini (default ~/.config/ulkprog/),
  )";
    text += places.system + kSettingsFileName;
    text += ".";
#endif
    text += R"(
  Section [Basic]: TerminalIP, a numeric IPv4 address (default 127.0.0.1);
  TerminalPort (default 2050); Timeout, the seconds an unattended payment
  waits for the final answer (default 20), with the locale's decimal
  separator.
)";
    text += kLog;
    text += kOptions;
    text += settingsFile.empty() ? std::string_view("none, the defaults apply") : std::string_view(settingsFile);
    text += "\n  log directory: ";
    text += logDirectory;
    text += "\n";
    return text;
}

std::string VersionText() { return std::string("ulkprog ") + kUlkVersion + "\n"; }
