#include "app/command_line_help.h"

#include <cstring>
#include <string_view>

#include "app/command_line_help_parts.h"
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

// Up to the per-user folder, which is the system's own (PerUserLogHelp).
constexpr std::string_view kLog = R"(
Log:
  Every frame sent and every piece of data received is appended to the
  daily file Komunikace<yyyymmdd>.log in the working directory; when that
  cannot be written, to a fallback file Komunikace<yyyymmddhhnnsszzz>.log
  there; when the working directory takes neither, to
  )";

constexpr std::string_view kOptions = R"(
Options:
  --help        show this help and exit
  --version     show the version and exit
Only as the first argument; any other argument, one beginning with "--"
included, is taken as the amount.

This run:
  settings file: )";

} // namespace

std::string HelpText(const SettingsPlaces& places, const std::string& settingsFile, const std::string& logDirectory,
                     const std::string& perUserFolder) {
    std::string text(kUsage);
    text += DispatcherHelp();
    text += kExitStatus;
    text += SettingsHelp(places);
    text += R"(
  Section [Basic]: TerminalIP, a numeric IPv4 address (default 127.0.0.1);
  TerminalPort (default 2050); Timeout, the seconds an unattended payment
  waits for the final answer (default 20), with the locale's decimal
  separator.
)";
    text += kLog;
    text += PerUserLogHelp();
    text += "\n";
    text += kOptions;
    text += settingsFile.empty() ? std::string_view("none, the defaults apply") : std::string_view(settingsFile);
    text += "\n  log directory: ";
    text += logDirectory;
    text += "\n  per-user log folder: ";
    text += perUserFolder.empty() ? std::string_view("none usable (missing, not this user's, or writable by its group "
                                                     "or others): a line the working directory does not take is lost")
                                  : std::string_view(perUserFolder);
    text += "\n";
    return text;
}

std::string VersionText() { return std::string("ulkprog ") + kUlkVersion + "\n"; }
