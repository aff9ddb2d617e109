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

// Feeds one log's lines to the reconciler; counts what it cannot read.
class LogFeeder {
public:
    explicit LogFeeder(Reconciler& reconciler) : reconciler_(reconciler) {}

    // One line as read. `place` names the file and day, and for a fallback
    // file the time from its name; a daily line brings its own time.
    void Line(std::string_view line, bool overlong, bool unterminated, const LinePlace& place);
    long long NotUnderstood() const { return notUnderstood_; }
    void ResetCount() { notUnderstood_ = 0; }

private:
    Reconciler& reconciler_;
    long long notUnderstood_ = 0;
};

int RunReport(const ReportOptions& options, std::FILE* out, std::FILE* err);
