#include "tools/report/options.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "tools/option_cursor.h"
#include "tools/option_values.h"

namespace {

bool IsDate(std::string_view s) {
    if (s.size() != 8 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const int month = (s[4] - '0') * 10 + (s[5] - '0');
    const int day = (s[6] - '0') * 10 + (s[7] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

} // namespace

ReportParse ParseReportOptions(int argc, char** argv) {
    ReportParse result;
    ReportOptions& o = result.options;
    bool formatGiven = false;
    bool onlyFiles = false; // after "--"
    OptionCursor cursor(argc, argv);
    while (cursor.Next()) {
        const std::string_view arg = cursor.Arg();
        const std::string_view name = cursor.Name();
        if (onlyFiles || !arg.starts_with("-") || arg == "-") {
            o.inputs.emplace_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (name == "--help" || name == "-h" || name == "--version" || name == "--csv" || name == "--json" ||
                   name == "--in-doubt" || name == "--no-user-folder") {
            if (cursor.HasInlineValue()) return result.Fail(std::string(name) + " takes no value");
            if (name == "--csv" || name == "--json") {
                if (formatGiven) return result.Fail("--csv and --json exclude each other");
                formatGiven = true;
                o.format = name == "--csv" ? ReportFormat::Csv : ReportFormat::Json;
            } else if (name == "--in-doubt") {
                o.onlyInDoubt = true;
            } else if (name == "--no-user-folder") {
                o.userFolder = false;
            } else if (name == "--version") {
                o.version = true;
            } else {
                o.help = true;
            }
        } else if ((name == "--date" && o.date) || (name == "--timeout" && o.timeout)) {
            // Which of two would count is not for the report to guess.
            return result.Fail(std::string(name) + " given twice");
        } else if (name == "--date") {
            const auto v = cursor.Value();
            if (!v) return result.Fail("--date needs a day as yyyymmdd");
            if (!IsDate(*v)) return result.Fail("--date: '" + std::string(*v) + "' is not a day as yyyymmdd");
            o.date = std::string(*v);
        } else if (name == "--timeout") {
            const auto v = cursor.Value();
            if (!v) return result.Fail("--timeout needs seconds");
            // Seconds as digits with an optional "." and fraction, at most a day.
            const auto seconds = ReadPlainSeconds(*v, 86400);
            if (!seconds) return result.Fail("--timeout: '" + std::string(*v) + "' is not a number of seconds");
            o.timeout = *seconds;
        } else {
            return result.Fail("unknown option '" + std::string(arg) + "'");
        }
    }
    return result;
}

std::string ReportUsage() {
    return R"(Usage: ulkprog-report [OPTION]... [FILE|DIR]...
Reads the communication logs of ulkprog and reports, for every payment,
refund and reversal sent, whether it went through, was declined, or is in
doubt. Without FILE or DIR it reads the Komunikace*.log files of the working
directory; a DIR means its Komunikace*.log files. Daily logs
(Komunikace<yyyymmdd>.log) and fallback files (Komunikace<yyyymmddhhnnsszzz>.log,
one text each, read where their time falls) are read together, in order.

The per-user folder is read as well, as a record of its own: ulkprog writes
there when the working directory takes no line (%LOCALAPPDATA%\ulkprog\ on
Windows, $XDG_STATE_HOME/ulkprog/ or ~/.local/state/ulkprog/ elsewhere).
--no-user-folder leaves it out.

Outcomes:
  approved                           success code, the confirmation was sent,
                                     and the dispatcher was told success
  declined                           code 50 or more
  not sent                           the system did not take the request wholly
  in doubt: no final answer          nothing final came within the run
  in doubt: approved, not confirmed  success code, but no confirmation was sent
                                     (or it was not taken wholly)
  ambiguous                          its answer or confirmation could belong to
                                     another request (two instances at once)
  in doubt: may answer the request at HH:MM:SS
                                     an approval right after a run whose request
                                     got no final answer, of another kind or
                                     amount (a retry stays approved, with a note)
  in doubt: cut line, answer without a code, answer not read back for
            certain, line not understood
                                     a line of it cannot be read back for certain
  in doubt: approved, dispatcher told failure (or not reached, ...)
                                     the terminal's verdict and what the run's
                                     result> line says it told differ

Told and undo: the told column says what the run told the till (success,
failure, not delivered, unknown). The undo column gives the command that
reverses an approval in doubt only where that is safe (the till was not told
success, or it was not delivered, and the code, amount and kind are certain);
elsewhere it says why not.

Runs: a line that names its run ([PID@MOMENT] before its kind) belongs to
that run, however runs interleave. Otherwise lines after a run> line belong to that run until its result> line,
joined by the run's id across the day's files, fallback files and the
per-user folder. In logs without them, a request more than the longest run
(40 s to connect plus Timeout) after the previous one belongs to a run of
its own.

  --csv             CSV (RFC 4180) with a header row, instead of the table
  --json            one JSON object per line, instead of the table
  --in-doubt        list only the transactions in doubt (the summary still counts all)
  --date D          list the requests sent on the day D (yyyymmdd), with their
                    runs' lines of the day before and after
  --timeout S       the runs' Timeout in seconds (default: Timeout of the
                    Ulkprog.ini that ulkprog beside this program reads, else 20)
  --no-user-folder  do not read the per-user folder
  -h, --help        show this help and exit
      --version     show the version and exit

The table and the summary are UTF-8. Lines that cannot be read are counted
and named on standard error ("3 lines not understood in FILE"); the rest is
still read.
Exit status: 0 when nothing is in doubt; 1 when a transaction is in doubt or
a line was not understood; 2 for a bad command line or a file or directory
that cannot be read.
)";
}
