/*
 * Holds the Windows wording of the help paragraphs that differ by system, as fixed literals handed
 * out through four small functions. Three return views of storage that lasts for the whole run;
 * the settings paragraph is returned as a new string.
 */
#include "app/command_line_help_parts.h"

namespace {

constexpr std::string_view kDispatcher = R"(
Dispatcher:
  The outcome is posted as window message 0x8198 (WM_APP + 0x198,
  WM_PAYMENT_RESULT) to the top-level window titled "Dispečerský program":
  wParam 1, lParam 0 for success; wParam 0, lParam 1 for every failure.
  WM_CLOSE to the run's hidden window (class UlkprogUnattendedRun), logoff
  and shutdown stop the run; failure is then posted. While a payment or
  reversal is in flight, a logoff or shutdown is asked to wait.
)";
// Ends right after "apply." with no line break, unlike kDispatcher, so whatever follows it must
// bring its own.
constexpr std::string_view kSettings = R"(
Settings:
  Ulkprog.ini beside ulkprog.exe (the name in any letter case), never the
  working directory; without it the defaults apply.)";
// Where the log goes when the working directory takes no file.
constexpr std::string_view kPerUserLog = R"(%LOCALAPPDATA%\ulkprog\.)";

constexpr std::string_view kWholeHelp = R"(
The whole help is longer than a screen. It is in README.txt beside
ulkprog.exe, and cmd or PowerShell writes it to a file to open in
Notepad:
  ulkprog.exe --help > help.txt
)";

} // namespace

std::string_view DispatcherHelp() { return kDispatcher; }

// The places are not needed, as the paragraph names one fixed location beside the executable.
std::string SettingsHelp(const SettingsPlaces&) { return std::string(kSettings); }

std::string_view PerUserLogHelp() { return kPerUserLog; }

std::string_view WholeHelpHint() { return kWholeHelp; }
