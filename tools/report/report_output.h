// The report: an aligned table with a summary for people, CSV (RFC 4180) or
// one JSON object per line for accounting tools. All output is UTF-8.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tools/report/transactions.h"

enum class ReportFormat { Table, Csv, Json };

// Counts and totals over every transaction read (also those --in-doubt hides).
struct ReportSummary {
    struct Approved {
        long long count = 0;
        __int128 hundredths = 0;
    };
    Approved payments, refunds;
    // Reversals by what they undid: money back to the customer, or a
    // refund taken back. One whose approval is not in the record is neither.
    Approved reversalsOfPayments, reversalsOfRefunds, reversalsUnlinked;
    long long declined = 0;
    long long noFinalAnswer = 0;
    long long approvedNotConfirmed = 0;
    long long ambiguous = 0;
    long long notReadBack = 0;
    long long disagrees = 0;
    long long notSent = 0;
    long long reversed = 0;       // approvals undone by a reversal (the reversal counts among the reversals)
    long long amountsNotRead = 0; // approved, but the amount sent was not a number

    void Add(const Transaction& t);
    long long InDoubt() const { return noFinalAnswer + approvedNotConfirmed + ambiguous + notReadBack + disagrees; }
};

// "1500" -> "15.00", "-5" -> "-0.05"; none unless an optional "-" and digits.
std::optional<std::string> AmountText(const std::string& hundredths);
std::string TotalText(__int128 hundredths);
std::string OutcomeText(const Transaction& t); // the table's words: "in doubt: cut line", "reversed at ...", ...
// The date and time of the row linked to this one by a reversal; empty when none.
std::string Linked(const Transaction& t);
std::string OutcomeToken(Outcome outcome); // CSV and JSON: "no-final-answer", ...

class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    virtual void Add(const Transaction& t) = 0;
    virtual void Finish(const ReportSummary& summary) = 0;
};

// Rows of the table wait in a temporary file until the column widths are
// known, so memory does not grow with the log. `program` names ulkprog in
// the undo commands (UndoProgram in tools/report/undo_program.h).
std::unique_ptr<ReportWriter> MakeReportWriter(ReportFormat format, std::FILE* out,
                                               const std::string& program = "ulkprog");
