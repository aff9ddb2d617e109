// One run of the report: finds the logs, reads them in order, writes the
// report and says how it ended.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "tools/report/options.h"
#include "tools/report/transactions.h"

inline constexpr int kExitNothingInDoubt = 0;
inline constexpr int kExitSomethingInDoubt = 1;
inline constexpr int kExitBadInput = 2;

// Feeds one log's lines to the reconciler.
class LogFeeder {
public:
    explicit LogFeeder(Reconciler& reconciler) : reconciler_(reconciler) {}

    // One line as read. `place` names the file and day, and for a fallback
    // file the time from its name; a daily line brings its own time. False
    // when the line was not understood (it is still used as far as it goes).
    bool Line(std::string_view line, bool overlong, bool unterminated, const LinePlace& place);

private:
    Reconciler& reconciler_;
};

int RunReport(const ReportOptions& options, std::FILE* out, std::FILE* err);
