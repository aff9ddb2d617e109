/*
 * Recognises a request for help or version text and composes the texts that answer it. The first
 * argument alone decides which is wanted. The full help is joined from fixed blocks, pieces
 * supplied by other helpers, and a closing section describing the current run; a shorter text for
 * a box reuses the version line and that same section. Nothing is printed here and no state is
 * kept: the caller gets strings and supplies the places and run details they name.
 */
#include "app/command_line_help.h"

#include <cstring>
#include <string_view>

#include "app/command_line_help_parts.h"
#include "ulk_version.h"

// The comparison is exact and case-sensitive, and stops at the first argument: "ulkprog 15 --help"
// gives None, so 15 is left to be taken as an amount. The null check comes before strcmp, which
// must not be given a null pointer.
InfoRequest InfoRequestOf(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) return InfoRequest::None;
    if (std::strcmp(argv[1], "--help") == 0) return InfoRequest::Help;
    if (std::strcmp(argv[1], "--version") == 0) return InfoRequest::Version;
    return InfoRequest::None;
}

namespace {

// Starts without a line break because it opens the help; the blocks after it begin with one to get
// a blank line between sections. The 6 seconds promised for a reversal must stay above the
// 5-second connection cap, kReversalConnectSeconds, in the unattended run.
constexpr std::string_view kUsage = R"(Usage: ulkprog
  or:  ulkprog AMOUNT [VARIABLE_SYMBOL [CASHBACK]]
  or:  ulkprog --refund AMOUNT [VARIABLE_SYMBOL]
  or:  ulkprog --reverse AUTHORIZATION_CODE AMOUNT [CASHBACK]
  or:  ulkprog --help | --version
Drives a card-payment terminal over TCP.

Without arguments, ulkprog opens the operator window (it needs a desktop
session): open and close the connection, send a payment, a refund or a
reversal, type any frame in notation (<STX>, <FS>, <ETX> ...), send
heartbeats, and watch everything the terminal sends.

With arguments, ulkprog pays once without a window and prints nothing;
with --refund it refunds, with --reverse it reverses the approval that
AUTHORIZATION_CODE names, sending the frames the window's Refund and
Reverse build from the same texts. AMOUNT and CASHBACK are decimal, with
"," or "." (such as 15, 15,50 or 12.5): read whole, blanks at the ends
dropped, never below zero; any other text is refused and nothing is sent.
A CASHBACK of blanks only is sent as 0. An empty argument means "not
given" and keeps the positions; later arguments are ignored. A reversal
without its code sends nothing.
A successful answer is confirmed to the terminal, and the outcome is
reported to the dispatcher program.

One run at a time per terminal: a run started while another one uses the
same address and port sends nothing, reports failure and exits with 1, and
so does a run whose lock cannot be taken for sure (the operator window
takes no such lock).
When an approval's confirmation cannot be written, or an approval comes
after a decline, the run reports failure and then reverses that approval
on a new connection (setting ReverseUnconfirmed=no turns this off); this
takes at most Timeout and 6 seconds more after the dispatcher got its
message.
)";

// Plain text, not built from the exit constants, so a change to how a run's status is chosen has
// to be repeated here by hand.
constexpr std::string_view kExitStatus = R"(
Exit status:
  0  an unattended payment succeeded (success posted), or --help, --version
     or the operator window ended normally;
  1  it failed and the outcome is known: declined, refused input, nothing
     was sent, another run held the terminal or its lock could not be taken
     for sure, or an approval that could not be confirmed was reversed;
  2  failure was posted but the outcome at the terminal is unknown: the
     request went out and no final answer came (or none that can be read),
     an approval's confirmation could not be written wholly, or an approval
     came after a decline, and it was not reversed, or the run was stopped
     after sending.
The log's result> line ends with the reason in a few words.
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
Only as the first argument, as are --refund and --reverse; any other
argument, one beginning with "--" included, is taken as the amount.
)";

// Begins with its own line break, so callers add no separator before it.
std::string ThisRunText(const ThisRun& run) {
    std::string text = "\nThis run:\n  settings file: ";
    if (run.settingsFile.empty()) {
        text += "none, the defaults apply";
    } else {
        text += run.settingsFile;
        // Looked at only when a settings file is named; empty means there is no reading problem to
        // report.
        if (!run.settingsUnreadable.empty())
            text += " (cannot be read: " + run.settingsUnreadable + ", the defaults apply)";
    }
    text += "\n  log directory: ";
    text += run.logDirectory;
    text += "\n  per-user log folder: ";
    // Both branches are made string_view so that the conditional has one type; the view is copied
    // into the text at once, while run still holds the folder.
    text += run.perUserFolder.empty() ? std::string_view("none usable (missing, not this user's, or writable by its "
                                                         "group or others): a line the working directory does not "
                                                         "take is lost")
                                      : std::string_view(run.perUserFolder);
    text += "\n";
    return text;
}

} // namespace

std::string HelpText(const SettingsPlaces& places, const ThisRun& run) {
    std::string text(kUsage);
    text += DispatcherHelp();
    text += kExitStatus;
    text += SettingsHelp(places);
    // These defaults are literal text and do not follow the settings code by themselves.
    text += R"(
  Section [Basic]: TerminalIP, a numeric IPv4 address (default 127.0.0.1);
  TerminalPort (default 2050); Timeout, the seconds an unattended payment
  waits for the final answer (default 20), with the locale's decimal
  separator; ReverseUnconfirmed, no, false, off or 0 to leave an approval
  that could not be confirmed as it is (default: reverse it; yes, true, on,
  1 and any other text reverse it too).
)";
    // Ends in an indent without a line break, so the per-user help must come straight after it to
    // finish the sentence.
    text += kLog;
    text += PerUserLogHelp();
    text += "\n";
    text += kOptions;
    text += ThisRunText(run);
    return text;
}

std::string HelpBoxText(const ThisRun& run) { return VersionText() + std::string(WholeHelpHint()) + ThisRunText(run); }

std::string VersionText() { return std::string("ulkprog ") + kUlkVersion + "\n"; }
