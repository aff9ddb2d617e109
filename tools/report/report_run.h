// One run of the report: finds the logs, reads them in order, writes the
// report and says how it ended.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "tools/report/log_lines.h"
#include "tools/report/options.h"
#include "tools/report/transactions.h"

inline constexpr int kExitNothingInDoubt = 0;
inline constexpr int kExitSomethingInDoubt = 1;
inline constexpr int kExitBadInput = 2;

// The connect time-out of a run: with the unattended time-out, the longest
// a run lasts.
inline constexpr double kConnectTimeoutSeconds = 40;

// Feeds one log's lines to the reconciler.
class LogFeeder {
public:
    explicit LogFeeder(Reconciler& reconciler) : reconciler_(reconciler) {}

    // A file begins: its lines follow the one-to-one notation from its first
    // run> line with a start moment on.
    void StartFile() { marked_ = false; }
    void SetMarked(bool marked) { marked_ = marked; } // the lines to come are of a file that is so
    bool Marked() const { return marked_; }
    // The id of the run the lines belong to now (empty when none is known).
    const std::string& RunId() const { return reconciler_.RunId(); }

    // One line as read. `place` names the file and day, and for a fallback
    // file the time from its name; a daily line brings its own time. `cut`:
    // the line was cut short while being written. False when the line was
    // not understood or was cut (it is still used as far as it goes).
    bool Line(std::string_view line, bool overlong, bool cut, const LinePlace& place);
    // The id of the run the last line started, as RunIdOf reads it; empty
    // when that line was no run> line of a run with an id.
    const std::string& LineRunId() const { return lineRunId_; }

private:
    bool One(LineKind kind, std::string_view text, bool cut, const LinePlace& place);
    std::optional<long long> Moment(const std::string& date, std::string_view time); // MomentOf, the day kept

    Reconciler& reconciler_;
    std::string dayOf_ = "-";
    std::optional<long long> dayStart_;
    // The last time of day read, and its seconds: lines of one second come together.
    std::string timeOf_;
    std::optional<int> secondsOf_;
    bool marked_ = false;
    std::string lineRunId_;
    RunText runText_;          // a run> line's text as read, for One, its room kept
    bool runTextRead_ = false; // runText_ holds this line's
    LinePlace at_;             // a line's place with its own time, its room kept
    std::string runId_;        // its id
    std::string sentBytes_;    // a sent frame's bytes, its room kept from line to line
    std::string readBytes_;    // a read's bytes, the same
};

// Seconds on a running count across days for a day "yyyymmdd" and a logged
// time of day; none when either cannot be read.
std::optional<long long> MomentOf(const std::string& date, std::string_view time);

int RunReport(const ReportOptions& options, std::FILE* out, std::FILE* err);
