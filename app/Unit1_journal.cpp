// Today's journal in the window: the day's transactions as the report reads
// them, newest first, refreshed at start and whenever a request has come to
// rest. A row selected fills the reversal's fields with that row's own
// values, only where reversing it is safe; otherwise the status field says why.
#include "app/Unit1.h"

#include <filesystem>
#include <system_error>

#include "app/journal_rows.h"
#include "log/communication_log.h"
#include "system/clock.h"
#include "system/log_file.h"
#include "tools/report/journal.h"

namespace {

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The day's file the window writes to: the working directory's, or the
// per-user folder's where the working directory takes no file.
std::string TodaysLogPath(const LocalDateTime& now) {
    const std::string name = DailyLogName(now);
    std::error_code ec;
    if (std::filesystem::exists(PathOf(name), ec) || WorkingDirectoryTakesFiles()) return name;
    const std::string folder = PerUserLogFolder(false);
    return folder.empty() ? name : folder + name;
}

std::string Yyyymmdd(const LocalDateTime& t) {
    const std::string name = DailyLogName(t); // Komunikace20140526.log
    return name.substr(name.size() - 12, 8);
}

} // namespace

void TForm1::RefreshJournal() {
    if (StartedWithArguments) return; // the unattended run shows no window
    const LocalDateTime now = LocalNow();
    const std::string path = TodaysLogPath(now);
    std::error_code ec;
    const auto size = std::filesystem::file_size(PathOf(path), ec);
    journalReadSize_ = ec ? -1 : static_cast<long long>(size);
    const Journal journal = ReadJournal(path, Yyyymmdd(now), UnattendedTimeout);
    journalRows_.assign(journal.rows.rbegin(), journal.rows.rend());
    std::vector<std::string> shown;
    shown.reserve(journalRows_.size() + 1);
    if (journal.unreadable) shown.push_back(JournalUnreadableText());
    for (const JournalRow& row : journalRows_) shown.push_back(JournalRowText(row));
    if (journal.cut) shown.push_back(JournalCutText());
    journalFirstRow_ = journal.unreadable ? 1 : 0;
    ListBox1.SetRows(std::move(shown));
}

void TForm1::RefreshJournalWhenSettled() {
    if (StartedWithArguments) return;
    const TransactionPhase phase = LastTransaction.Phase();
    const bool settled = phase == TransactionPhase::Done || (phase == TransactionPhase::Decided && !reversalStart_) ||
                         (phase == TransactionPhase::Waiting && LastTransaction.Overdue());
    if (!settled) return;
    // Nothing new in the log: the list stays as it is.
    std::error_code ec;
    const auto size = std::filesystem::file_size(PathOf(TodaysLogPath(LocalNow())), ec);
    if (!ec && static_cast<long long>(size) == journalReadSize_) return;
    RefreshJournal();
}

void TForm1::ListBox1Click(TObject*) {
    const int index = ListBox1.ItemIndex() - journalFirstRow_;
    if (index < 0) {
        EditVysl.SetText(JournalUnreadableText());
        return;
    }
    if (static_cast<std::size_t>(index) >= journalRows_.size()) {
        EditVysl.SetText(JournalNotARowText());
        return;
    }
    const JournalRow& row = journalRows_[static_cast<std::size_t>(index)];
    if (!row.undo) {
        EditVysl.SetText(JournalNoUndoText(row.noUndo));
        return;
    }
    EditCena.SetText(row.undo->amount);
    EditBack.SetText(row.undo->cashback);
    EditF.SetText(row.undo->authorization);
    EditVysl.SetText(JournalReadyText(row));
}
