// Today's transactions as the operator window lists them: one day's
// communication log read with the report's own reader and verdicts, each row
// with the reversal that undoes exactly it, or the reason there is none.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "protocol/requests.h"

enum class JournalOutcome {
    Approved,
    Declined,
    NotSent,
    Reversed,
    // In doubt, by the report's reason:
    NoFinalAnswer,
    NotConfirmed, // approved, the confirmation not sent
    Ambiguous,    // its answer cannot be told from another request's
    NotReadBack,  // a line of it cannot be read back for certain
    Disagrees,    // the terminal's verdict and what the till was told differ
};

// Why a row is not offered for a reversal. A reversal from the journal must
// undo exactly the money of that row, and never money the till counts as paid.
enum class JournalNoUndo {
    None,             // it is: `undo` holds the reversal's fields
    NotApproved,      // declined, not sent, or no final answer
    AlreadyReversed,  // an approved reversal of its code is in the log
    IsReversal,       // a reversal, or a request whose kind is not known
    NoCode,           // no authorization code that reads back for certain
    TillToldSuccess,  // an unattended run told the till it was paid
    ConfirmedSuccess, // approved and confirmed: its till counts it as paid
    TillNotKnown,     // what an unattended run told the till is not in the log
    AmountUncertain,  // the amount or cashback sent is not certain
    MayBeAnother,     // the approval may answer another request
};

// The fields of the reversal, as the window's fields take them.
struct JournalUndo {
    std::string authorization;
    std::string amount;   // "12.00"
    std::string cashback; // "1.00"; empty when the request carried none
};

struct JournalRow {
    std::string time; // as logged (Windows-1250)
    RequestKind kind = RequestKind::Payment;
    bool kindKnown = true;
    std::string amount;   // "15.00"; empty when the request carried none that reads
    std::string cashback; // the same for the cashback
    JournalOutcome outcome = JournalOutcome::NoFinalAnswer;
    bool inDoubt = false;
    JournalNoUndo noUndo = JournalNoUndo::NotApproved;
    std::optional<JournalUndo> undo; // set exactly when noUndo is None
};

struct Journal {
    std::vector<JournalRow> rows; // in the order of the requests
    // The file was longer than the bound: only its end was read, and the
    // rows of the requests before that are missing.
    bool cut = false;
    bool unreadable = false; // the file is there but cannot be read
};

// The most of a day's file that is read: its last bytes, so a huge log
// keeps the window responsive.
inline constexpr std::size_t kJournalMaxBytes = std::size_t{4} << 20;

// The transactions whose request was sent on `date` ("yyyymmdd"), from that
// day's file at `path` (none when it does not exist). `timeoutSeconds` is
// the runs' Timeout, which with the connect time-out bounds how long an
// unattended run lasts, as the report reads runs by.
Journal ReadJournal(const std::string& path, const std::string& date, double timeoutSeconds,
                    std::size_t maxBytes = kJournalMaxBytes);
