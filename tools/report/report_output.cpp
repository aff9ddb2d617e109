#include "tools/report/report_output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shared/cp1250.h"
#include "system/scratch_file.h"

namespace {

constexpr std::size_t kColumns = 12;
constexpr std::size_t kMaxCellChars = 40; // longer texts are cut in the table
// The spooled rows are written out in pieces of kSpoolWriteBytes and read
// back through a buffer of kSpoolBufferBytes.
constexpr std::size_t kSpoolBufferBytes = 1 << 20;
constexpr std::size_t kSpoolWriteBytes = 1 << 18;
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

// Whether every byte is printable ASCII (0x20 to 0x7E), looked at eight at
// a time: a byte below 0x20 leaves its high bit set in (x - 0x20..) & ~x, and
// one of 0x7F or more in x | (x + 0x01..). The carry of an 0xFF can only
// make a byte look not printable, which the bytes are then asked one by one.
bool PlainAscii(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const auto outside = [](std::uint64_t x) { return (((x - 0x20 * kOnes) & ~x) | x | (x + kOnes)) & kHigh; };
    const char* p = text.data();
    const std::size_t n = text.size();
    if (n >= 8) {
        std::uint64_t any = 0;
        for (std::size_t k = 0; k + 8 < n; k += 8) {
            std::uint64_t x;
            std::memcpy(&x, p + k, 8);
            any |= outside(x);
        }
        std::uint64_t last;
        std::memcpy(&last, p + n - 8, 8);
        if ((any | outside(last)) == 0) return true;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b < 0x7F;
    });
}

// A logged text for output, appended to `out`: Windows-1250 to UTF-8,
// control bytes (which have no business in these fields) as U+FFFD.
void AppendPrintable(std::string_view cp1250, std::string& out) {
    // Most texts are plain printable ASCII and are taken as they are.
    if (PlainAscii(cp1250)) {
        out.append(cp1250);
        return;
    }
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
}

std::string Printable(std::string_view cp1250) {
    std::string out;
    AppendPrintable(cp1250, out);
    return out;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string_view KindText(const SentRequest& r) {
    if (!r.kindKnown) return "unknown";
    switch (r.kind) {
    case RequestKind::Payment: return "payment";
    case RequestKind::Refund: return "refund";
    case RequestKind::Reversal: return "reversal";
    }
    return "";
}

void DateInto(const std::string& yyyymmdd, std::string& out) {
    if (yyyymmdd.size() != 8) {
        out.assign(yyyymmdd);
        return;
    }
    out.assign(10, '-');
    yyyymmdd.copy(out.data(), 4, 0);
    yyyymmdd.copy(out.data() + 5, 2, 4);
    yyyymmdd.copy(out.data() + 8, 2, 6);
}

// AmountText into `out`; false (and `out` left as it was) when it is none.
bool AmountInto(std::string_view hundredths, std::string& out) {
    std::string_view digits = hundredths;
    const bool negative = digits.starts_with('-');
    if (negative) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // At least three digits, the point before the last two.
    out.clear();
    if (negative) out += '-';
    if (digits.size() < 3) {
        out += '0';
        out += '.';
        if (digits.size() < 2) out += '0';
        out.append(digits);
        return true;
    }
    out.append(digits.substr(0, digits.size() - 2));
    out += '.';
    out.append(digits.substr(digits.size() - 2));
    return true;
}

// An amount as sent: its decimal form, or the raw text when it is no number.
void MoneyInto(const std::optional<std::string>& hundredths, std::string& out) {
    out.clear();
    if (hundredths && !AmountInto(*hundredths, out)) AppendPrintable(*hundredths, out);
}

// OutcomeText of a transaction whose Result() is `outcome`, into `out`.
void OutcomeInto(const Transaction& t, Outcome outcome, std::string& out) {
    switch (outcome) {
    case Outcome::Reversed:
        out.assign("reversed at ");
        AppendPrintable(t.reversedBy, out);
        return;
    case Outcome::Approved: {
        out.assign("approved");
        if (!t.reverses.empty()) {
            out += ", reverses ";
            AppendPrintable(t.reverses, out);
        }
        // A note needs an unanswered request before it.
        if (t.after) {
            if (const std::string note = t.Note(); !note.empty()) {
                out += " (";
                AppendPrintable(note, out);
                out += ')';
            }
        }
        return;
    }
    case Outcome::Declined: out.assign("declined"); return;
    case Outcome::NotSent: out.assign("not sent"); return;
    case Outcome::Ambiguous:
        if (t.ambiguous) {
            out.assign("ambiguous");
            return;
        }
        break;
    case Outcome::NoFinalAnswer:
    case Outcome::ApprovedNotConfirmed:
    case Outcome::NotReadBack:
    case Outcome::Disagrees: break;
    }
    out.assign("in doubt: ");
    AppendPrintable(t.Doubt(), out);
}

using Cells = std::array<std::string, kColumns>;

// A row's cells into `cells`, whose texts keep their room from row to row.
// `outcome` is t.Result() and `noUndo` t.NoUndo(), which the caller has at hand.
void CellsInto(const Transaction& t, Outcome outcome, const std::string& program, const std::string& noUndo,
               Cells& cells) {
    const SentRequest& r = t.request;
    DateInto(t.date, cells[0]);
    cells[1].clear();
    AppendPrintable(t.time, cells[1]);
    cells[2].assign(KindText(r));
    MoneyInto(r.amount, cells[3]);
    cells[4].clear();
    if (r.variableSymbol) AppendPrintable(*r.variableSymbol, cells[4]);
    MoneyInto(r.cashback, cells[5]);
    cells[6].clear();
    AppendPrintable(Trimmed(t.terminalId), cells[6]);
    cells[7].clear();
    if (t.responseCode && !t.ambiguous && !t.codeMissing && !t.answerUnsure) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, *t.responseCode).ptr;
        cells[7].assign(digits, end);
    }
    cells[8].clear();
    if (t.authorization && !t.ambiguous && !t.answerUnsure) AppendPrintable(*t.authorization, cells[8]);
    cells[9].assign(t.Told());
    OutcomeInto(t, outcome, cells[10]);
    // Only a row in doubt with nothing against it has an undo.
    cells[11].clear();
    if (noUndo.empty() && InDoubt(outcome)) cells[11].assign(t.UndoCommand(program));
}

// NoUndo() of a transaction whose Result() is `outcome`: empty unless it is in doubt.
void NoUndoInto(const Transaction& t, Outcome outcome, std::string& out) {
    if (InDoubt(outcome))
        out.assign(t.NoUndo());
    else
        out.clear();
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
    const char* p = utf8.data();
    const std::size_t n = utf8.size();
    std::uint64_t any = 0;
    if (n >= 8) {
        // The last eight bytes at once, overlapping those before them.
        for (std::size_t k = 0; k + 8 < n; k += 8) {
            std::uint64_t x;
            std::memcpy(&x, p + k, 8);
            any |= x;
        }
        std::uint64_t last;
        std::memcpy(&last, p + n - 8, 8);
        any |= last;
    } else if (n >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        any = first | last;
    } else {
        for (std::size_t k = 0; k < n; ++k) any |= static_cast<unsigned char>(p[k]);
    }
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

// An empty text may have no storage at all: fwrite is never handed a null pointer.
void Write(std::FILE* out, std::string_view s) {
    if (!s.empty()) std::fwrite(s.data(), 1, s.size(), out);
}

// Lengths in the spooled rows: seven bits a byte, low bits first, the high
// bit set on every byte but the last.
void AppendLength(std::size_t n, std::string& out) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (n & 0x7F)));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

std::size_t LengthBytes(std::size_t n) {
    std::size_t bytes = 1;
    for (; n >= 0x80; n >>= 7) ++bytes;
    return bytes;
}

// A length from `at` (moved past it); none when the bytes end inside it.
std::optional<std::size_t> TakeLength(const char*& at, const char* end) {
    std::size_t n = 0;
    for (int shift = 0; at < end && shift < 64; shift += 7) {
        const auto b = static_cast<unsigned char>(*at++);
        n |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (b < 0x80) return n;
    }
    return std::nullopt;
}

class TableWriter : public ReportWriter {
public:
    TableWriter(std::FILE* out, std::string program)
        : out_(out), spool_(OpenScratchFile()), program_(std::move(program)) {
        for (std::size_t c = 0; c < kColumns; ++c) widths_[c] = CodePoints(kHeaders[c]);
    }
    ~TableWriter() override {
        if (spool_) std::fclose(spool_);
    }

    // A row is spooled as its length, a byte that says whether it is ASCII
    // alone (so that its cells are not measured again when it is printed),
    // each cell's length and the cells' bytes: read back without a search,
    // whatever bytes the cells hold.
    void Add(const Transaction& t) override {
        const Outcome outcome = t.Result();
        NoUndoInto(t, outcome, noUndo_);
        CellsInto(t, outcome, program_, noUndo_, cells_);
        if (!noUndo_.empty()) cells_[kUndoColumn].assign("none: ").append(noUndo_);
        bool ascii = true;
        std::size_t bytes = 1;
        for (std::size_t c = 0; c < kColumns; ++c) {
            std::string& cell = cells_[c];
            const bool plain = Ascii(cell);
            std::size_t points = plain ? cell.size() : CodePoints(cell);
            if (c < kToldColumn) points = CutToWidth(cell, points); // the outcome's words are the report's own
            if (!plain || points > kMaxCellChars) ascii = false;
            widths_[c] = std::max(widths_[c], points);
            bytes += LengthBytes(cell.size()) + cell.size();
        }
        ++rows_;
        if (!spool_) return;
        std::string& out = spoolOut_;
        // Written out before it would outgrow its room.
        if (out.capacity() < kSpoolWriteBytes) out.reserve(kSpoolWriteBytes);
        if (out.size() + LengthBytes(bytes) + bytes > kSpoolWriteBytes) FlushSpool();
        AppendLength(bytes, out);
        out.push_back(ascii ? 'A' : 'U');
        for (const std::string& cell : cells_) AppendLength(cell.size(), out);
        for (const std::string& cell : cells_) out.append(cell);
    }

    void Finish(const ReportSummary& s) override {
        std::array<std::string_view, kColumns> header;
        for (std::size_t c = 0; c < kColumns; ++c) header[c] = kHeaders[c];
        PrintRow(header);
        if (spool_ && FlushSpool() && std::fflush(spool_) == 0 && std::fseek(spool_, 0, SEEK_SET) == 0) {
            std::string last; // the last cell without separators, as it was ever printed
            for (;;) {
                // A length takes at most ten bytes.
                const std::size_t held = Ensure(10);
                const char* at = readBuffer_.data() + readAt_;
                const char* const headEnd = at + held;
                const auto bytes = TakeLength(at, headEnd);
                if (!bytes || *bytes == 0) break;
                readAt_ = static_cast<std::size_t>(at - readBuffer_.data());
                if (Ensure(*bytes) < *bytes) break;
                at = readBuffer_.data() + readAt_;
                const char* const end = at + *bytes;
                readAt_ += *bytes;
                const bool ascii = *at++ == 'A';
                std::array<std::size_t, kColumns> lengths{};
                bool whole = true;
                for (std::size_t& n : lengths) {
                    const auto length = TakeLength(at, end);
                    whole = whole && length;
                    n = length.value_or(0);
                }
                std::array<std::string_view, kColumns> cells{};
                for (std::size_t c = 0; whole && c < kColumns; ++c) {
                    if (lengths[c] > static_cast<std::size_t>(end - at)) whole = false;
                    cells[c] = std::string_view(at, whole ? lengths[c] : 0);
                    at += cells[c].size();
                }
                if (!whole) break;
                std::string_view& undo = cells[kUndoColumn];
                bool inBuffer = true;
                if (undo.find('\x1F') != std::string_view::npos) {
                    last.clear();
                    for (const char ch : undo)
                        if (ch != '\x1F') last.push_back(ch);
                    undo = last;
                    inBuffer = false;
                }
                PrintRow(cells, ascii, inBuffer);
            }
        }
        FlushOut();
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
    // The spooled rows go out in large pieces; false when they could not.
    bool FlushSpool() {
        const bool written =
            spoolOut_.empty() || std::fwrite(spoolOut_.data(), 1, spoolOut_.size(), spool_) == spoolOut_.size();
        spoolOut_.clear();
        spoolOk_ = spoolOk_ && written;
        return spoolOk_;
    }

    // At least `n` bytes of the spool from readAt_ in the read buffer, as far
    // as the spool holds them; how many there are.
    std::size_t Ensure(std::size_t n) {
        std::size_t held = readEnd_ - readAt_;
        if (held >= n) return held;
        if (readBuffer_.size() < std::max(n, kSpoolBufferBytes) + kSpare) {
            std::vector<char> larger(std::max(n, kSpoolBufferBytes) + kSpare);
            std::copy(readBuffer_.begin() + static_cast<std::ptrdiff_t>(readAt_),
                      readBuffer_.begin() + static_cast<std::ptrdiff_t>(readEnd_), larger.begin());
            readBuffer_ = std::move(larger);
        } else {
            std::copy(readBuffer_.begin() + static_cast<std::ptrdiff_t>(readAt_),
                      readBuffer_.begin() + static_cast<std::ptrdiff_t>(readEnd_), readBuffer_.begin());
        }
        readAt_ = 0;
        readEnd_ = held;
        while (readEnd_ < n) {
            // The last kSpare bytes are never read into: a cell viewed in the
            // buffer may be copied sixteen bytes at a time past its end.
            const std::size_t got =
                std::fread(readBuffer_.data() + readEnd_, 1, readBuffer_.size() - kSpare - readEnd_, spool_);
            if (got == 0) break;
            readEnd_ += got;
        }
        return readEnd_;
    }

    // The table's lines go out in large pieces too.
    void FlushOut() {
        Write(out_, std::string_view(outBuffer_.data(), outUsed_));
        outUsed_ = 0;
    }

    // `inBuffer`: the cells lie in the read buffer, with room after them to
    // be read sixteen bytes at a time.
    void PrintRow(const std::array<std::string_view, kColumns>& cells, bool ascii = true, bool inBuffer = false) {
        // Written into room sized once for the row, with room to spare: a
        // cell and its padding are copied and filled sixteen bytes at a time,
        // past their end where that is quicker.
        std::size_t size = 2 * (kColumns - 1) + 1 + kSpare;
        for (std::size_t c = 0; c < kColumns; ++c) size += widths_[c] + cells[c].size();
        if (outBuffer_.size() - outUsed_ < size) {
            FlushOut();
            if (outBuffer_.size() < std::max(size, kOutBufferBytes)) outBuffer_.resize(std::max(size, kOutBufferBytes));
        }
        // Cells after the last that holds anything would only be blanks at
        // the line's end, which it leaves out.
        std::size_t used = kColumns;
        while (used > 0 && cells[used - 1].empty()) --used;
        char* const first = outBuffer_.data() + outUsed_;
        char* at = first;
        for (std::size_t c = 0; c < used; ++c) {
            const std::size_t points = ascii ? cells[c].size() : CodePoints(cells[c]);
            const std::size_t pad = widths_[c] - std::min(widths_[c], points);
            if (c > 0) at = Blanks(at, 2);
            if (kRightAligned[c]) at = Blanks(at, pad);
            at = inBuffer ? CopyFromBuffer(at, cells[c]) : Copy(at, cells[c]);
            if (!kRightAligned[c] && c + 1 < used) at = Blanks(at, pad);
        }
        // An empty last column leaves no blanks at the line's end.
        while (at != first && at[-1] == ' ') --at;
        *at++ = '\n';
        outUsed_ += static_cast<std::size_t>(at - first);
    }

    // Room past a row's end that the copies below may write into.
    static constexpr std::size_t kSpare = 16;
    static char* Blanks(char* at, std::size_t n) {
        static constexpr char kSixteen[] = "                ";
        for (std::size_t k = 0; k < n; k += 16) std::memcpy(at + k, kSixteen, 16);
        return at + n;
    }
    static char* CopyFromBuffer(char* at, std::string_view bytes) {
        for (std::size_t k = 0; k < bytes.size(); k += 16) std::memcpy(at + k, bytes.data() + k, 16);
        return at + bytes.size();
    }
    static char* Copy(char* at, std::string_view bytes) {
        std::size_t k = 0;
        for (; k + 16 <= bytes.size(); k += 16) std::memcpy(at + k, bytes.data() + k, 16);
        if (k < bytes.size()) std::memcpy(at + k, bytes.data() + k, bytes.size() - k);
        return at + bytes.size();
    }

    void Line(const char* what, const ReportSummary::Approved& a) {
        std::fprintf(out_, "%s: %lld, total %s\n", what, a.count, TotalText(a.hundredths).c_str());
    }

    static constexpr std::size_t kOutBufferBytes = 64 * 1024;

    std::FILE* out_;
    std::FILE* spool_;
    std::string program_;
    std::array<std::size_t, kColumns> widths_{};
    long long rows_ = 0;
    // The row being made and what is on its way out, their room kept.
    Cells cells_;
    std::string noUndo_;
    std::string spoolOut_;
    bool spoolOk_ = true;
    std::vector<char> outBuffer_;
    std::size_t outUsed_ = 0;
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
        const Outcome outcome = t.Result();
        std::string noUndo;
        NoUndoInto(t, outcome, noUndo);
        Cells cells;
        CellsInto(t, outcome, program_, noUndo, cells);
        cells[kOutcomeColumn] = OutcomeToken(outcome);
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
        const Outcome outcome = t.Result();
        std::string noUndo;
        NoUndoInto(t, outcome, noUndo);
        Cells cells;
        CellsInto(t, outcome, program_, noUndo, cells);
        cells[kOutcomeColumn] = OutcomeToken(outcome);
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
    std::string out;
    if (!AmountInto(hundredths, out)) return std::nullopt;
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
    std::string out;
    OutcomeInto(t, t.Result(), out);
    return out;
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
