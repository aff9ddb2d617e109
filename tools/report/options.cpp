#include "tools/report/options.h"

#include <algorithm>

#include "tools/common/option_cursor.h"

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
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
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
                   name == "--in-doubt") {
            if (cursor.HasInlineValue()) return fail(std::string(name) + " takes no value");
            if (name == "--csv" || name == "--json") {
                if (formatGiven) return fail("--csv and --json exclude each other");
                formatGiven = true;
                o.format = name == "--csv" ? ReportFormat::Csv : ReportFormat::Json;
            } else if (name == "--in-doubt") {
                o.onlyInDoubt = true;
            } else if (name == "--version") {
                o.version = true;
            } else {
                o.help = true;
            }
        } else if (name == "--date") {
            const auto v = cursor.Value();
            if (!v) return fail("--date needs a day as yyyymmdd");
            if (!IsDate(*v)) return fail("--date: '" + std::string(*v) + "' is not a day as yyyymmdd");
            o.date = std::string(*v);
        } else {
            return fail("unknown option '" + std::string(arg) + "'");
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

Outcomes:
  approved                           success code, and the confirmation was sent
  declined                           code 50 or more, or no usable code
  in doubt: no final answer          nothing final came before the next request
                                     or the end of the log
  in doubt: approved, not confirmed  success code, but no confirmation was sent
  ambiguous                          sent while the previous request was still
                                     unanswered (two instances at once): the
                                     answer that followed cannot be assigned

  --csv          CSV (RFC 4180) with a header row, instead of the table
  --json         one JSON object per line, instead of the table
  --in-doubt     list only the transactions in doubt (the summary still counts all)
  --date D       read only the day D (yyyymmdd)
  -h, --help     show this help and exit
      --version  show the version and exit

The table and the summary are UTF-8. Lines that cannot be read are counted
and named on standard error ("3 lines not understood in FILE"); the rest is
still read.
Exit status: 0 when nothing is in doubt; 1 when a transaction is in doubt or
a line was not understood; 2 for a bad command line or a file or directory
that cannot be read.
)";
}
