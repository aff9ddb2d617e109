#include "tools/report/journal.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "protocol/number_readers.h"
#include "system/read_file.h"
#include "tools/report/log_lines.h"
#include "tools/report/report_output.h"
#include "tools/report/report_run.h"
#include "tools/report/reversals.h"
#include "tools/report/transactions.h"

namespace {

JournalOutcome OutcomeOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Approved: return JournalOutcome::Approved;
    case Outcome::Declined: return JournalOutcome::Declined;
    case Outcome::NotSent: return JournalOutcome::NotSent;
    case Outcome::Reversed: return JournalOutcome::Reversed;
    case Outcome::NoFinalAnswer: return JournalOutcome::NoFinalAnswer;
    case Outcome::ApprovedNotConfirmed: return JournalOutcome::NotConfirmed;
    case Outcome::Ambiguous: return JournalOutcome::Ambiguous;
    case Outcome::NotReadBack: return JournalOutcome::NotReadBack;
    case Outcome::Disagrees: return JournalOutcome::Disagrees;
    }
    return JournalOutcome::NoFinalAnswer;
}

bool Digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "15.00" for hundredths "1500"; empty unless digits alone.
std::string Shown(const std::optional<std::string>& hundredths) {
    if (!hundredths || !Digits(*hundredths)) return "";
    return AmountText(*hundredths).value_or("");
}

// The text, typed into the window's field, asks for exactly these hundredths.
bool ReadsBackAs(const std::string& text, const std::string& hundredths) {
    std::string_view plain = hundredths;
    while (plain.size() > 1 && plain.front() == '0') plain.remove_prefix(1);
    const RequestAmount read = ReadRequestAmount(text);
    return read.fault == AmountFault::None && read.hundredths == plain;
}

// The report's reason for no undo, by its words, for the window's own ones.
JournalNoUndo ReasonOf(const std::string& words) {
    if (words.starts_with("the approval may")) return JournalNoUndo::MayBeAnother;
    if (words.find("amount") != std::string::npos) return JournalNoUndo::AmountUncertain;
    if (words.find("cut") != std::string::npos) return JournalNoUndo::AmountUncertain;
    if (words == "the till was told success") return JournalNoUndo::TillToldSuccess;
    if (words.find("till was told") != std::string::npos) return JournalNoUndo::TillNotKnown;
    if (words.find("reversal") != std::string::npos || words.find("kind") != std::string::npos)
        return JournalNoUndo::IsReversal;
    if (words == "not approved") return JournalNoUndo::NotApproved;
    return JournalNoUndo::NoCode;
}

// The report's undo rule, asked of a row as the window sees it: only a row
// in doubt is offered, its code, amount and kind certain, and never money the
// till counts as paid. An unattended run's result> line says what its till
// was told. A window's till is the cashier at the counter, told success when
// the window confirmed the approval and showed "Transakce úspěšná": one click
// must not undo a paid sale, so such a row is reversed only by typing its
// code and amount in.
JournalNoUndo Judge(const Transaction& t, std::optional<JournalUndo>& undo) {
    const Outcome result = t.Result();
    if (result == Outcome::Reversed) return JournalNoUndo::AlreadyReversed;
    if (!t.request.kindKnown || t.request.kind == RequestKind::Reversal) return JournalNoUndo::IsReversal;
    if (result == Outcome::Declined || result == Outcome::NotSent) return JournalNoUndo::NotApproved;
    if (t.told && t.told->success && t.told->delivered) return JournalNoUndo::TillToldSuccess;
    if (t.expectsTold && !t.told) return JournalNoUndo::TillNotKnown;
    if (result == Outcome::Approved || (!t.expectsTold && t.confirmed)) return JournalNoUndo::ConfirmedSuccess;
    const auto code = t.UndoableCode();
    if (!code) return result == Outcome::NoFinalAnswer ? JournalNoUndo::NotApproved : JournalNoUndo::NoCode;

    // A window logs no result> line: its till heard what the window showed,
    // which for an approval it did not confirm was no success.
    Transaction asked = t;
    if (!asked.told) asked.told = ToldOutcome{false, 1, false};
    if (!InDoubt(asked.Result())) return JournalNoUndo::NoCode;
    if (const std::string words = asked.NoUndo(); !words.empty()) return ReasonOf(words);

    JournalUndo fields{*code, Shown(t.request.amount), Shown(t.request.cashback)};
    if (fields.amount.empty() || !ReadsBackAs(fields.amount, *t.request.amount)) return JournalNoUndo::AmountUncertain;
    if (t.request.cashback && (fields.cashback.empty() || !ReadsBackAs(fields.cashback, *t.request.cashback)))
        return JournalNoUndo::AmountUncertain;
    undo = std::move(fields);
    return JournalNoUndo::None;
}

JournalRow RowOf(const Transaction& t) {
    JournalRow row;
    row.time = t.time;
    row.kind = t.request.kind;
    row.kindKnown = t.request.kindKnown;
    row.amount = Shown(t.request.amount);
    row.cashback = Shown(t.request.cashback);
    const Outcome result = t.Result();
    row.outcome = OutcomeOf(result);
    row.inDoubt = InDoubt(result);
    row.noUndo = Judge(t, row.undo);
    return row;
}

class ReadFile {
public:
    explicit ReadFile(const std::string& path) : fd_(OpenForReading(path)) {}
    ~ReadFile() {
        if (fd_ >= 0) CloseReadFile(fd_);
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

Journal ReadJournal(const std::string& path, const std::string& date, double timeoutSeconds, std::size_t maxBytes) {
    Journal journal;
    ReadFile file(path);
    if (file.fd() < 0) {
        journal.unreadable = errno != ENOENT;
        return journal;
    }
    // Only the end of a long file: its first line there is a piece of one.
    const long long size = SizeOfReadFile(file.fd());
    bool skipFirst = false;
    if (size > static_cast<long long>(maxBytes)) {
        if (!SeekReadFile(file.fd(), size - static_cast<long long>(maxBytes))) {
            journal.unreadable = true;
            return journal;
        }
        journal.cut = true;
        skipFirst = true;
    }

    ReversalLinker linked([&](const Transaction& t) {
        if (t.date == date) journal.rows.push_back(RowOf(t));
    });
    Reconciler reconciler([&](Transaction&& t) { linked.Add(std::move(t)); }, kConnectTimeoutSeconds + timeoutSeconds);
    LogFeeder feeder(reconciler);
    feeder.StartFile();
    LinePlace place;
    place.date = date;
    LogLineReader reader(file.fd());
    // A line ended by LF alone is one the writer cut, once the file has
    // shown it ends its lines with CR LF.
    bool seenCrLf = false;
    while (const auto line = reader.Next()) {
        if (skipFirst) {
            skipFirst = false;
            continue;
        }
        const bool crLf = !line->overlong && !line->bareLf && !line->unterminated;
        seenCrLf = seenCrLf || crLf;
        feeder.Line(line->text, line->overlong, line->unterminated || (line->bareLf && seenCrLf), place);
    }
    if (reader.Error() != 0) journal.unreadable = true;
    reconciler.Finish();
    linked.Finish();
    return journal;
}
