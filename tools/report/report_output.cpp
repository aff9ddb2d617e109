#include "tools/report/report_output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "shared/cp1250.h"
#include "system/scratch_file.h"

namespace {

constexpr std::size_t kColumns = 12;
constexpr std::size_t kMaxCellChars = 40; // longer texts are cut in the table
constexpr std::size_t kSpoolBufferBytes = 1 << 20;
// What the till was told, the outcome's words and the command that undoes
// an approval in doubt ("undo", the table's last column, or why there is
// none; in CSV and JSON after the doubt) are the report's own and never cut.
// CSV and JSON carry "told" after the note, where earlier readers of them
// find the fields they know in their places.
constexpr std::size_t kToldColumn = 9;
constexpr std::size_t kOutcomeColumn = 10;
constexpr std::size_t kUndoColumn = 11;
const std::array<const char*, kColumns> kHeaders = {
    "date", "time", "kind", "amount", "VS", "cashback", "terminal", "code", "authorization", "told", "outcome", "undo"};
const std::array<bool, kColumns> kRightAligned = {false, false, false, true,  false, true,
                                                  false, true,  false, false, false, false};
const std::array<const char*, kColumns> kKeys = {"date",     "time", "kind",          "amount", "vs",      "cashback",
                                                 "terminal", "code", "authorization", "told",   "outcome", "undo"};

// A logged text for output: Windows-1250 to UTF-8, control bytes (which have
// no business in these fields) as U+FFFD.
std::string Printable(std::string_view cp1250) {
    // Most texts are plain printable ASCII and are taken as they are.
    if (std::all_of(cp1250.begin(), cp1250.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b >= 0x20 && b < 0x7F;
        }))
        return std::string(cp1250);
    std::string out;
    out.reserve(cp1250.size());
    for (char c : cp1250) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            out += "\xEF\xBF\xBD";
        } else if (b < 0x80) {
            out.push_back(c);
        } else {
            out += Cp1250ToUtf8(std::string_view(&c, 1));
        }
    }
    return out;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string KindText(const SentRequest& r) {
    if (!r.kindKnown) return "unknown";
    switch (r.kind) {
    case RequestKind::Payment: return "payment";
    case RequestKind::Refund: return "refund";
    case RequestKind::Reversal: return "reversal";
    }
    return "";
}

std::string DateText(const std::string& yyyymmdd) {
    if (yyyymmdd.size() != 8) return yyyymmdd;
    std::string out(10, '-');
    yyyymmdd.copy(out.data(), 4, 0);
    yyyymmdd.copy(out.data() + 5, 2, 4);
    yyyymmdd.copy(out.data() + 8, 2, 6);
    return out;
}

// An amount as sent: its decimal form, or the raw text when it is no number.
std::string MoneyCell(const std::optional<std::string>& hundredths) {
    if (!hundredths) return "";
    if (const auto text = AmountText(*hundredths)) return *text;
    return Printable(*hundredths);
}

// `noUndo`: t.NoUndo(), which the caller has at hand.
std::array<std::string, kColumns> Cells(const Transaction& t, const std::string& program, const std::string& noUndo) {
    const SentRequest& r = t.request;
    return {DateText(t.date),
            Printable(t.time),
            KindText(r),
            MoneyCell(r.amount),
            r.variableSymbol ? Printable(*r.variableSymbol) : "",
            MoneyCell(r.cashback),
            Printable(Trimmed(t.terminalId)),
            t.responseCode && !t.ambiguous && !t.codeMissing && !t.answerUnsure ? std::to_string(*t.responseCode) : "",
            t.authorization && !t.ambiguous && !t.answerUnsure ? Printable(*t.authorization) : "",
            t.Told(),
            OutcomeText(t),
            noUndo.empty() ? t.UndoCommand(program) : std::string()};
}

// UTF-8 code points: the bytes less the continuation bytes (10xxxxxx),
// counted eight at a time, as every cell of every row is measured twice.
std::size_t CodePoints(std::string_view utf8) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    std::size_t continuation = 0;
    std::size_t k = 0;
    for (; k + 8 <= utf8.size(); k += 8) {
        std::uint64_t x;
        std::memcpy(&x, utf8.data() + k, 8);
        // Bit 7 set and bit 6 clear: bit 6 shifted up into bit 7's place.
        // Most cells are ASCII: eight of its bytes have no bit 7 at all.
        const std::uint64_t marks = x & ~(x << 1) & kHighBits;
        if (marks != 0) continuation += static_cast<std::size_t>(std::popcount(marks));
    }
    for (; k < utf8.size(); ++k) continuation += (static_cast<unsigned char>(utf8[k]) & 0xC0) == 0x80;
    return utf8.size() - continuation;
}

// Whether the text is ASCII alone: then its code points are its bytes.
// Eight bytes at a time, as every cell of every row is asked.
bool Ascii(std::string_view utf8) {
    std::uint64_t any = 0;
    std::size_t k = 0;
    for (; k + 8 <= utf8.size(); k += 8) {
        std::uint64_t x;
        std::memcpy(&x, utf8.data() + k, 8);
        any |= x;
    }
    for (; k < utf8.size(); ++k) any |= static_cast<unsigned char>(utf8[k]);
    return (any & 0x8080808080808080ull) == 0;
}

// Cuts a cell of `points` code points to the table's width, in place; its
// code points after.
std::size_t CutToWidth(std::string& utf8, std::size_t points) {
    if (points <= kMaxCellChars) return points;
    std::size_t seen = 0, at = 0;
    for (; at < utf8.size(); ++at) {
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80 && ++seen == kMaxCellChars) break;
    }
    utf8.resize(at);
    utf8 += "\xE2\x80\xA6"; // …
    return CodePoints(utf8);
}

void Write(std::FILE* out, std::string_view s) { std::fwrite(s.data(), 1, s.size(), out); }

class TableWriter : public ReportWriter {
public:
    TableWriter(std::FILE* out, std::string program)
        : out_(out), spool_(OpenScratchFile()), program_(std::move(program)) {
        for (std::size_t c = 0; c < kColumns; ++c) widths_[c] = CodePoints(kHeaders[c]);
        // Rows go out and come back in large pieces: a call per row costs more than the row.
        if (spool_) std::setvbuf(spool_, nullptr, _IOFBF, kSpoolBufferBytes);
    }
    ~TableWriter() override {
        if (spool_) std::fclose(spool_);
    }

    void Add(const Transaction& t) override {
        const std::string noUndo = t.NoUndo();
        auto cells = Cells(t, program_, noUndo);
        if (!noUndo.empty()) cells[kUndoColumn] = "none: " + noUndo;
        std::string& row = row_; // kept from row to row: no allocation per row
        // The row's first byte says whether it is ASCII alone, so that its
        // cells are not measured again when it is printed.
        row.assign(1, 'A');
        for (std::size_t c = 0; c < kColumns; ++c) {
            const bool ascii = Ascii(cells[c]);
            std::size_t points = ascii ? cells[c].size() : CodePoints(cells[c]);
            if (c < kToldColumn) points = CutToWidth(cells[c], points); // the outcome's words are the report's own
            if (!ascii || points > kMaxCellChars) row[0] = 'U';
            widths_[c] = std::max(widths_[c], points);
            row += cells[c];
            row += c + 1 < kColumns ? '\x1F' : '\n'; // cells hold no control bytes
        }
        if (spool_) Write(spool_, row);
        ++rows_;
    }

    void Finish(const ReportSummary& s) override {
        std::array<std::string_view, kColumns> header;
        for (std::size_t c = 0; c < kColumns; ++c) header[c] = kHeaders[c];
        PrintRow(header);
        if (spool_ && std::fflush(spool_) == 0 && std::fseek(spool_, 0, SEEK_SET) == 0) {
            std::string carry; // a row that spans two reads
            std::string last;  // the last cell, should it hold a separator
            std::string_view line;
            while (ReadSpoolLine(carry, line)) {
                // The cells are the bytes between separators, viewed in place;
                // separators past the last cell's are dropped.
                std::array<std::string_view, kColumns> cells{};
                std::string_view rest = line;
                const bool ascii = rest.starts_with('A');
                if (!rest.empty()) rest.remove_prefix(1);
                std::size_t c = 0;
                for (; c + 1 < kColumns; ++c) {
                    const std::size_t at = rest.find('\x1F');
                    if (at == std::string_view::npos) break;
                    cells[c] = rest.substr(0, at);
                    rest.remove_prefix(at + 1);
                }
                if (rest.find('\x1F') != std::string_view::npos) {
                    last.clear();
                    for (const char ch : rest)
                        if (ch != '\x1F') last.push_back(ch);
                    rest = last;
                }
                cells[c] = rest;
                PrintRow(cells, ascii);
            }
        }
        if (rows_ == 0) Write(out_, "(no transactions)\n");
        Write(out_, "\n");
        Line("approved payments", s.payments);
        Line("approved refunds", s.refunds);
        Line("approved reversals of payments", s.reversalsOfPayments);
        Line("approved reversals of refunds", s.reversalsOfRefunds);
        if (s.reversalsUnlinked.count > 0)
            Line("approved reversals of approvals not in the record", s.reversalsUnlinked);
        std::fprintf(out_, "declined: %lld\n", s.declined);
        if (s.reversed > 0) std::fprintf(out_, "approved, then reversed: %lld\n", s.reversed);
        if (s.notSent > 0) std::fprintf(out_, "not sent: %lld\n", s.notSent);
        std::fprintf(out_,
                     "in doubt: %lld (no final answer %lld, approved but not confirmed %lld, ambiguous %lld, "
                     "not read back %lld, not as told %lld)\n",
                     s.InDoubt(), s.noFinalAnswer, s.approvedNotConfirmed, s.ambiguous, s.notReadBack, s.disagrees);
        if (s.amountsNotRead > 0)
            std::fprintf(out_, "approved with an amount that is not a number (not in the totals): %lld\n",
                         s.amountsNotRead);
    }

private:
    // One spooled row without its LF into `line`, valid until the next
    // call; false at the end. Read through a buffer of its own, found with
    // memchr, rather than a call per row; a row within one read is viewed in
    // place, one across two is joined in `carry`.
    bool ReadSpoolLine(std::string& carry, std::string_view& line) {
        carry.clear();
        for (;;) {
            if (readAt_ == readEnd_) {
                if (readBuffer_.empty()) readBuffer_.resize(kSpoolBufferBytes);
                readAt_ = 0;
                readEnd_ = std::fread(readBuffer_.data(), 1, readBuffer_.size(), spool_);
                if (readEnd_ == 0) {
                    line = carry;
                    return !carry.empty();
                }
            }
            const char* start = readBuffer_.data() + readAt_;
            const std::size_t left = readEnd_ - readAt_;
            const void* lf = std::memchr(start, '\n', left);
            if (lf) {
                const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
                readAt_ += n + 1;
                if (carry.empty()) {
                    line = std::string_view(start, n);
                } else {
                    carry.append(start, n);
                    line = carry;
                }
                return true;
            }
            carry.append(start, left);
            readAt_ = readEnd_;
        }
    }

    void PrintRow(const std::array<std::string_view, kColumns>& cells, bool ascii = true) {
        // Written into a buffer sized once for the row: each cell and its
        // padding is one copy and one fill.
        std::size_t size = 2 * (kColumns - 1) + 1;
        for (std::size_t c = 0; c < kColumns; ++c) size += widths_[c] + cells[c].size();
        std::string& line = row_;
        if (line.size() < size) line.resize(size);
        char* at = line.data();
        for (std::size_t c = 0; c < kColumns; ++c) {
            const std::size_t points = ascii ? cells[c].size() : CodePoints(cells[c]);
            const std::size_t pad = widths_[c] - std::min(widths_[c], points);
            if (c > 0) at = std::fill_n(at, 2, ' ');
            if (kRightAligned[c]) at = std::fill_n(at, pad, ' ');
            at = std::copy(cells[c].begin(), cells[c].end(), at);
            if (!kRightAligned[c] && c + 1 < kColumns) at = std::fill_n(at, pad, ' ');
        }
        // An empty last column leaves no blanks at the line's end.
        while (at != line.data() && at[-1] == ' ') --at;
        *at++ = '\n';
        Write(out_, std::string_view(line.data(), static_cast<std::size_t>(at - line.data())));
    }
    void Line(const char* what, const ReportSummary::Approved& a) {
        std::fprintf(out_, "%s: %lld, total %s\n", what, a.count, TotalText(a.hundredths).c_str());
    }

    std::FILE* out_;
    std::FILE* spool_;
    std::string program_;
    std::array<std::size_t, kColumns> widths_{};
    long long rows_ = 0;
    std::string row_; // the row being written, its room kept
    std::vector<char> readBuffer_;
    std::size_t readAt_ = 0, readEnd_ = 0;
};

std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string quoted = "\"";
    for (char c : s) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

class CsvWriter : public ReportWriter {
public:
    CsvWriter(std::FILE* out, std::string program) : out_(out), program_(std::move(program)) {
        std::string header;
        for (std::size_t c = 0; c < kUndoColumn; ++c)
            if (c != kToldColumn) header += std::string(c ? "," : "") + kKeys[c];
        Write(out_, header + ",doubt,undo,linked,note,told,no_undo\r\n");
    }
    void Add(const Transaction& t) override {
        const std::string noUndo = t.NoUndo();
        auto cells = Cells(t, program_, noUndo);
        cells[kOutcomeColumn] = OutcomeToken(t.Result());
        std::string row;
        for (std::size_t c = 0; c < kUndoColumn; ++c) {
            if (c == kToldColumn) continue;
            if (c) row += ',';
            row += CsvField(cells[c]);
        }
        for (const std::string& field : {Printable(t.Doubt()), cells[kUndoColumn], Printable(Linked(t)),
                                         Printable(t.Note()), cells[kToldColumn], Printable(noUndo)}) {
            row += ',';
            row += CsvField(field);
        }
        row += "\r\n";
        Write(out_, row);
    }
    void Finish(const ReportSummary&) override {}

private:
    std::FILE* out_;
    std::string program_;
};

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

class JsonWriter : public ReportWriter {
public:
    JsonWriter(std::FILE* out, std::string program) : out_(out), program_(std::move(program)) {}
    void Add(const Transaction& t) override {
        const std::string noUndo = t.NoUndo();
        auto cells = Cells(t, program_, noUndo);
        cells[kOutcomeColumn] = OutcomeToken(t.Result());
        std::string object = "{";
        for (std::size_t c = 0; c < kUndoColumn; ++c) {
            if (c == kToldColumn) continue;
            object += std::string(c ? "," : "") + JsonString(kKeys[c]) + ":";
            const bool absent = cells[c].empty() && c != 1;
            if (c == 7 && !absent) {
                object += cells[c]; // the response code as a number
            } else {
                object += absent ? "null" : JsonString(cells[c]);
            }
        }
        const std::string doubt = Printable(t.Doubt());
        object += std::string(",\"in_doubt\":") + (InDoubt(t.Result()) ? "true" : "false");
        object += ",\"doubt\":" + (doubt.empty() ? std::string("null") : JsonString(doubt));
        const std::string& undo = cells[kUndoColumn];
        object += ",\"undo\":" + (undo.empty() ? std::string("null") : JsonString(undo));
        const std::string linked = Linked(t);
        object += ",\"linked\":" + (linked.empty() ? std::string("null") : JsonString(Printable(linked)));
        const std::string note = Printable(t.Note());
        object += ",\"note\":" + (note.empty() ? std::string("null") : JsonString(note));
        object += ",\"told\":" + JsonString(cells[kToldColumn]);
        object += ",\"no_undo\":" + (noUndo.empty() ? std::string("null") : JsonString(Printable(noUndo))) + "}\n";
        Write(out_, object);
    }
    void Finish(const ReportSummary&) override {}

private:
    std::FILE* out_;
    std::string program_;
};

} // namespace

std::optional<std::string> AmountText(const std::string& hundredths) {
    std::string_view digits = hundredths;
    const bool negative = digits.starts_with('-');
    if (negative) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // At least three digits, the point before the last two; appended in
    // place rather than joined from pieces.
    std::string padded(digits.size() < 3 ? 3 - digits.size() : 0, '0');
    padded += digits;
    std::string out;
    out.reserve(padded.size() + 2);
    if (negative) out += '-';
    out.append(padded, 0, padded.size() - 2);
    out += '.';
    out.append(padded, padded.size() - 2, 2);
    return out;
}

std::string TotalText(__int128 hundredths) {
    const bool negative = hundredths < 0;
    unsigned __int128 magnitude =
        negative ? -static_cast<unsigned __int128>(hundredths) : static_cast<unsigned __int128>(hundredths);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    return *AmountText((negative ? "-" : "") + digits);
}

std::string Linked(const Transaction& t) { return !t.reversedBy.empty() ? t.reversedBy : t.reverses; }

std::string OutcomeText(const Transaction& t) {
    switch (t.Result()) {
    case Outcome::Reversed: return "reversed at " + Printable(t.reversedBy);
    case Outcome::Approved: {
        const std::string approved = t.reverses.empty() ? "approved" : "approved, reverses " + Printable(t.reverses);
        return t.Note().empty() ? approved : approved + " (" + Printable(t.Note()) + ")";
    }
    case Outcome::Declined: return "declined";
    case Outcome::NotSent: return "not sent";
    case Outcome::Ambiguous:
        if (t.ambiguous) return "ambiguous";
        break;
    case Outcome::NoFinalAnswer:
    case Outcome::ApprovedNotConfirmed:
    case Outcome::NotReadBack:
    case Outcome::Disagrees: break;
    }
    return "in doubt: " + Printable(t.Doubt());
}

std::string OutcomeToken(Outcome outcome) {
    switch (outcome) {
    case Outcome::Approved: return "approved";
    case Outcome::Declined: return "declined";
    case Outcome::NotSent: return "not-sent";
    case Outcome::NoFinalAnswer: return "no-final-answer";
    case Outcome::ApprovedNotConfirmed: return "approved-not-confirmed";
    case Outcome::Ambiguous: return "ambiguous";
    case Outcome::NotReadBack: return "not-read-back";
    case Outcome::Disagrees: return "not-as-told";
    case Outcome::Reversed: return "reversed";
    }
    return "";
}

void ReportSummary::Add(const Transaction& t) {
    switch (t.Result()) {
    case Outcome::Declined: ++declined; return;
    case Outcome::NotSent: ++notSent; return;
    case Outcome::NotReadBack: ++notReadBack; return;
    case Outcome::Disagrees: ++disagrees; return;
    case Outcome::NoFinalAnswer: ++noFinalAnswer; return;
    case Outcome::ApprovedNotConfirmed: ++approvedNotConfirmed; return;
    case Outcome::Ambiguous: ++ambiguous; return;
    case Outcome::Reversed: ++reversed; return;
    case Outcome::Approved: break;
    }
    Approved& a = t.request.kind == RequestKind::Payment   ? payments
                  : t.request.kind == RequestKind::Refund  ? refunds
                  : t.reversesKind == RequestKind::Payment ? reversalsOfPayments
                  : t.reversesKind == RequestKind::Refund  ? reversalsOfRefunds
                                                           : reversalsUnlinked;
    ++a.count;
    const auto text = t.request.amount ? AmountText(*t.request.amount) : std::nullopt;
    // Amounts sent are below 10^17 hundredths; a longer digit string would
    // overflow even the wide total, so it is left out as well.
    if (!text || t.request.amount->size() > 20) {
        ++amountsNotRead;
        return;
    }
    __int128 value = 0;
    for (char c : *t.request.amount) {
        if (c != '-') value = value * 10 + (c - '0');
    }
    a.hundredths += t.request.amount->starts_with('-') ? -value : value;
}

std::unique_ptr<ReportWriter> MakeReportWriter(ReportFormat format, std::FILE* out, const std::string& program) {
    switch (format) {
    case ReportFormat::Csv: return std::make_unique<CsvWriter>(out, program);
    case ReportFormat::Json: return std::make_unique<JsonWriter>(out, program);
    case ReportFormat::Table: break;
    }
    return std::make_unique<TableWriter>(out, program);
}
