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

std::string HelpText(const SettingsPlaces& places, const std::string& settingsFile, const std::string& logDirectory) {
    std::string text = R"(Usage: ulkprog
  or:  ulkprog AMOUNT [VARIABLE_SYMBOL [CASHBACK]]
  or:  ulkprog --help | --version
Drives a card-payment terminal over TCP.

Without arguments, ulkprog opens the operator window (it needs a desktop
session): open and close the connection, send a payment, a refund or a
reversal, type any frame in notation (<STX>, <FS>, <ETX> ...), send
heartbeats, and watch everything the terminal sends.

With arguments, ulkprog pays once without a window and prints nothing.
AMOUNT and CASHBACK are decimal, with "," or "."; an empty argument means
"not given" and keeps the positions; arguments after the third are ignored.
A successful answer is confirmed to the terminal, the outcome is posted to
the dispatcher as one datagram on the Unix socket
"$XDG_RUNTIME_DIR/Dispečerský program" (under /tmp when XDG_RUNTIME_DIR is
unset), and the program exits with status 0 whatever the outcome.

Settings:
  Read from the first of these files that exists, else the defaults apply:
  Ulkprog.ini beside the executable (the name in any letter case),
  $XDG_CONFIG_HOME/ulkprog/Ulkprog.ini (default ~/.config/ulkprog/),
  )";
    text += places.system + kSettingsFileName;
    text += R"(.
  Section [Basic]: TerminalIP, a numeric IPv4 address (default 127.0.0.1);
  TerminalPort (default 2050); Timeout, the seconds an unattended payment
  waits for the final answer (default 20), with the locale's decimal
  separator.

Log:
  Every frame sent and every piece of data received is appended to the
  daily file Komunikace<yyyymmdd>.log in the working directory.

Options:
  --help        show this help and exit
  --version     show the version and exit
Only as the first argument; any other argument, one beginning with "--"
included, is taken as the amount.

This run:
  settings file: )";
    text += settingsFile.empty() ? std::string_view("none, the defaults apply") : std::string_view(settingsFile);
    text += "\n  log directory: ";
    text += logDirectory;
    text += "\n";
    return text;
}

std::string VersionText() { return std::string("ulkprog ") + kUlkVersion + "\n"; }
