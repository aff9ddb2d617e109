#include "tools/report/log_lines.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

#include "system/read_file.h"
#include "tools/report/time_of_day.h"
#include "tools/report/transactions.h"

namespace {

constexpr std::size_t kReadBytes = 256 * 1024;

struct Marker {
    std::string_view word; // without "> "
    LineKind kind;
};
constexpr Marker kMarkers[] = {
    {"client", LineKind::Client}, {"server", LineKind::Server}, {"run", LineKind::Run},
    {"unsent", LineKind::Unsent}, {"result", LineKind::Result},
};

// The kind whose word ends just before the "> " at `gt`, and where the word
// starts; none when no marker's word stands there.
std::optional<std::pair<LineKind, std::size_t>> MarkerEndingAt(std::string_view line, std::size_t gt) {
    if (gt + 1 >= line.size() || line[gt + 1] != ' ') return std::nullopt;
    const char last = gt > 0 ? line[gt - 1] : 0;
    if (last != 't' && last != 'r' && last != 'n') return std::nullopt; // clienT, serveR, ruN, ...
    // Every line is tried: the words are told apart by their first byte
    // before they are compared.
    for (const Marker& m : kMarkers) {
        if (gt < m.word.size()) continue;
        const std::size_t start = gt - m.word.size();
        if (line[start] == m.word.front() && line[gt - 1] == m.word.back() &&
            std::equal(m.word.begin(), m.word.end(), line.begin() + static_cast<std::ptrdiff_t>(start)))
            return std::make_pair(m.kind, start);
    }
    return std::nullopt;
}

// The longest time of day (at most this many bytes, starting with a digit)
// that ends just before `end`.
constexpr std::size_t kMaxTimeBytes = 24;

// Takes `word` off the front of `text`.
bool Take(std::string_view& text, std::string_view word) {
    if (!text.starts_with(word)) return false;
    text.remove_prefix(word.size());
    return true;
}

// Takes decimal digits (at least one, at most nine) off the front of `text`.
std::optional<int> TakeNumber(std::string_view& text) {
    int value = 0;
    std::size_t n = 0;
    while (n < text.size() && n < 9 && text[n] >= '0' && text[n] <= '9') value = value * 10 + (text[n++] - '0');
    if (n == 0 || (n < text.size() && text[n] >= '0' && text[n] <= '9')) return std::nullopt;
    text.remove_prefix(n);
    return value;
}

// The arguments of a run> line after its "args N:": N times a blank and
// either "?" or a quoted text whose quotes and backslashes inside follow a
// backslash. None when the text is not exactly that.
std::optional<std::vector<std::optional<std::string>>> ReadRunArguments(std::string_view text, int count) {
    std::vector<std::optional<std::string>> args;
    // Room for the few a run is started with; the count is the line's word only.
    args.reserve(static_cast<std::size_t>(std::min(count, 8)));
    for (int i = 0; i < count; ++i) {
        if (Take(text, " ?")) {
            args.emplace_back();
            continue;
        }
        if (!Take(text, " \"")) return std::nullopt;
        std::string arg;
        for (;;) {
            // The bytes up to the next quote or backslash are taken at once.
            const std::size_t stop = text.find_first_of("\"\\");
            if (stop == std::string_view::npos) return std::nullopt;
            arg.append(text.substr(0, stop));
            const char c = text[stop];
            text.remove_prefix(stop + 1);
            if (c == '"') break;
            if (text.empty() || (text.front() != '"' && text.front() != '\\')) return std::nullopt;
            arg += text.front();
            text.remove_prefix(1);
        }
        args.emplace_back(std::move(arg));
    }
    if (!text.empty()) return std::nullopt;
    return args;
}

} // namespace

LogLineReader::LogLineReader(int fd, std::size_t maxLineBytes)
    : fd_(fd), maxLineBytes_(maxLineBytes), buffer_(kReadBytes) {}

bool LogLineReader::Refill() {
    if (eof_) return false;
    const long n = ReadFromFile(fd_, buffer_.data(), buffer_.size());
    if (n < 0) error_ = errno;
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
}

std::optional<LogLineView> LogLineReader::Next() {
    carry_.clear();
    bool overlong = false;
    bool any = false; // a byte of this line has been seen
    for (;;) {
        if (pos_ == end_ && !Refill()) {
            if (!any) return std::nullopt;
            LogLineView view;
            view.overlong = overlong;
            view.unterminated = true;
            if (!overlong) view.text = carry_;
            return view;
        }
        const char* from = buffer_.data() + pos_;
        const std::size_t held = end_ - pos_;
        const void* lf = std::memchr(from, '\n', held);
        const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) : held;
        any = any || take > 0 || lf;
        if (!overlong && carry_.size() + take > maxLineBytes_) {
            overlong = true;
            carry_.clear();
            carry_.shrink_to_fit();
        }
        if (lf) {
            pos_ += take + 1;
            LogLineView view;
            view.overlong = overlong;
            if (!overlong) {
                // Most lines lie within one read and are handed out in place.
                std::string_view text =
                    carry_.empty() ? std::string_view(from, take) : std::string_view(carry_.append(from, take));
                if (text.ends_with('\r'))
                    text.remove_suffix(1);
                else
                    view.bareLf = true;
                view.text = text;
            }
            return view;
        }
        if (!overlong) carry_.append(from, take);
        pos_ = end_;
    }
}

namespace {

// How many decimal digits `s` starts with from `at`.
std::size_t DigitsAt(std::string_view s, std::size_t at) {
    std::size_t n = at;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
    return n - at;
}

// Whether the eight bytes at `p` are all decimal digits: each byte is 0x3N,
// and N + 6 stays below 16 (no byte carries into its neighbour, its high
// nibble being 3).
bool EightDigitsAt(const char* p) {
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull;
    constexpr std::uint64_t kThrees = 0x3030303030303030ull;
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return (x & kHigh) == kThrees && ((x + 0x0606060606060606ull) & kHigh) == kThrees;
}

// Whether the 17 bytes from `at` are the digits of a start moment; checked
// eight bytes at a time, as every line of a log has one.
bool MomentAt(std::string_view s, std::size_t at) {
    constexpr std::size_t kMoment = 17;
    if (s.size() < at + kMoment) return false;
    const char* p = s.data() + at;
    return EightDigitsAt(p) && EightDigitsAt(p + 8) && p[16] >= '0' && p[16] <= '9' &&
           (s.size() == at + kMoment || s[at + kMoment] < '0' || s[at + kMoment] > '9');
}

// The tag at the end of what stands before a line's kind, "[PID@MOMENT]" or
// "[PID@MOMENT TERMINAL]"; false (and nothing set) when it is not of that
// shape: then it is part of the time, as in a log of a writer without tags.
// The time holds no "[", so the tag is its first " [" (or the start).
bool TakeTag(std::string_view before, LogLine& parsed) {
    if (before.empty() || before.back() != ']') return false;
    std::size_t open = 0;
    if (before.front() != '[') {
        open = before.find(" [");
        if (open == std::string_view::npos) return false;
        ++open;
    }
    const std::size_t pid = DigitsAt(before, open + 1);
    const std::size_t at = open + 1 + pid;
    if (pid == 0 || pid > 9 || at >= before.size() || before[at] != '@' || !MomentAt(before, at + 1)) return false;
    const std::size_t runEnd = at + 18;
    const std::size_t close = before.size() - 1;
    if (runEnd != close) {
        // " TERMINAL": one word, in the log's notation
        if (before[runEnd] != ' ' || runEnd + 1 >= close) return false;
        const std::string_view terminal = before.substr(runEnd + 1, close - runEnd - 1);
        if (terminal.find(' ') != std::string_view::npos) return false;
        parsed.terminal = terminal;
    }
    parsed.run = before.substr(open + 1, runEnd - open - 1);
    parsed.kindAt = open;
    parsed.time = open == 0 ? std::string_view() : before.substr(0, open - 1);
    return true;
}

// Where the tag that ends by the blank at `blank` begins (its "["), when
// one of its shape stands there; npos otherwise.
std::size_t TagOpenBefore(std::string_view text, std::size_t blank) {
    if (blank == 0 || text[blank - 1] != ']') return std::string_view::npos;
    const std::size_t open = text.rfind('[', blank - 1);
    if (open == std::string_view::npos) return std::string_view::npos;
    LogLine tag;
    return TakeTag(text.substr(open, blank - open), tag) ? open : std::string_view::npos;
}

} // namespace

std::optional<LogLine> ParseLogLine(std::string_view line) {
    // Every '>' is a candidate end; the first marker that starts the line or
    // follows a blank wins.
    for (std::size_t gt = line.find('>'); gt != std::string_view::npos; gt = line.find('>', gt + 1)) {
        const auto marker = MarkerEndingAt(line, gt);
        if (!marker) continue;
        const std::size_t start = marker->second;
        if (start != 0 && line[start - 1] != ' ') continue;
        LogLine parsed;
        parsed.kind = marker->first;
        parsed.text = line.substr(gt + 2);
        if (start == 0 || !TakeTag(line.substr(0, start - 1), parsed)) {
            parsed.time = start == 0 ? std::string_view() : line.substr(0, start - 1);
            parsed.kindAt = start;
        }
        return parsed;
    }
    return std::nullopt;
}

namespace {

// Where a line appended to cut bytes begins, given the blank before its kind:
// at its time, before its tag if it has one (else its tag, its run and
// terminal, would be read as part of the cut bytes).
std::size_t AppendedLineStart(std::string_view text, std::size_t blank) {
    if (const std::size_t open = TagOpenBefore(text, blank); open != std::string_view::npos) {
        if (open == 0 || text[open - 1] != ' ') return open; // a tag with no time before it
        blank = open - 1;
    }
    // The time glued to the cut bytes: the longest one that reads as a time.
    const std::size_t from = blank > kMaxTimeBytes ? blank - kMaxTimeBytes : 0;
    for (std::size_t at = from; at < blank; ++at) {
        if (text[at] >= '0' && text[at] <= '9' && SecondsOfDay(text.substr(at, blank - at))) return at;
    }
    return blank;
}

} // namespace

std::optional<std::size_t> JoinedLineAt(std::string_view text) {
    // A marker inside a text follows a blank; received data never holds a
    // raw blank (it is written as a token), so most texts are done at once.
    if (text.find(' ') == std::string_view::npos) return std::nullopt;
    for (std::size_t gt = text.find("> "); gt != std::string_view::npos; gt = text.find("> ", gt + 1)) {
        const auto marker = MarkerEndingAt(text, gt);
        if (!marker || marker->second == 0 || text[marker->second - 1] != ' ') continue;
        return AppendedLineStart(text, marker->second - 1);
    }
    return std::nullopt;
}

std::optional<CutHead> CutHeadOf(std::string_view line, const LogLine& parsed) {
    // A line's own tag is the first " [" before its kind; a tag right before
    // the kind that is not the line's own is that of an appended line.
    if (!parsed.run.empty() || parsed.kindAt == 0 || line[parsed.kindAt - 1] != ' ') return std::nullopt;
    const std::size_t blank = parsed.kindAt - 1;
    if (TagOpenBefore(line, blank) == std::string_view::npos) return std::nullopt;
    CutHead head;
    head.appendedAt = AppendedLineStart(line, blank);
    if (head.appendedAt == 0 || head.appendedAt >= blank) return std::nullopt;
    // The cut line's own tag, where it was written whole.
    const std::size_t open = line.find(" [");
    const std::size_t close = open < head.appendedAt ? line.find(']', open) : std::string_view::npos;
    LogLine tag;
    if (close < head.appendedAt && TakeTag(line.substr(0, close + 1), tag)) {
        head.run = tag.run;
        head.terminal = tag.terminal;
    }
    return head;
}

bool ReadRunTextInto(std::string_view text, RunText& run, bool arguments) {
    run.pid = 0;
    run.started.clear();
    run.window = false;
    run.args.clear();
    const auto pid = Take(text, "pid ") ? TakeNumber(text) : std::nullopt;
    if (!pid) return false;
    run.pid = *pid;
    if (Take(text, " started ")) {
        std::size_t n = 0;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
        if (n != 17) return false;
        run.started.assign(text.substr(0, n));
        text.remove_prefix(n);
        if (text == " window") {
            run.window = true;
            return true;
        }
    }
    if (!Take(text, " args ")) return false;
    const auto count = TakeNumber(text);
    if (!count || !Take(text, ":")) return false;
    if (!arguments) return true;
    if (std::optional<std::vector<std::optional<std::string>>> args = ReadRunArguments(text, *count))
        run.args = std::move(*args);
    return true;
}

std::optional<RunText> ReadRunText(std::string_view text, bool arguments) {
    RunText run;
    if (!ReadRunTextInto(text, run, arguments)) return std::nullopt;
    return run;
}

void RunText::IdInto(std::string& id) const {
    id.clear();
    if (started.empty()) return;
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, pid).ptr;
    id.append(digits, static_cast<std::size_t>(end - digits)).append(1, '@').append(started);
}

std::optional<std::string_view> ReadUnsentText(std::string_view text) {
    if (!Take(text, "[") || !TakeNumber(text)) return std::nullopt;
    // The error text holds no bracket: the first "] " ends it.
    const std::size_t end = text.find("] ");
    if (end == std::string_view::npos || text.substr(0, end).find('[') != std::string_view::npos) return std::nullopt;
    return text.substr(end + 2);
}

std::optional<ToldOutcome> ReadResultText(std::string_view text) {
    ToldOutcome told;
    if (Take(text, "success "))
        told.success = true;
    else if (!Take(text, "failure "))
        return std::nullopt;
    // The parameters must be the pair the outcome's word stands for.
    const auto w = Take(text, "(") ? TakeNumber(text) : std::nullopt;
    const auto l = w && Take(text, ", ") ? TakeNumber(text) : std::nullopt;
    if (!l || !Take(text, ") exit ")) return std::nullopt;
    if (*w != (told.success ? 1 : 0) || *l != (told.success ? 0 : 1)) return std::nullopt;
    const auto exit = TakeNumber(text);
    if (!exit || !Take(text, ", ")) return std::nullopt;
    told.exitStatus = *exit;
    if (Take(text, "delivered"))
        told.delivered = true;
    else if (!Take(text, "not delivered"))
        return std::nullopt;
    if (!text.empty() && !text.starts_with(':')) return std::nullopt;
    return told;
}
