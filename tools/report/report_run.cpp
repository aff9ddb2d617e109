#include "tools/report/report_run.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "connection/received_log.h"
#include "protocol/notation.h"
#include "system/log_file.h"
#include "system/read_file.h"
#include "system/settings_file.h"
#include "system/settings_path.h"
#include "tools/report/log_files.h"
#include "tools/report/log_lines.h"
#include "tools/report/reversals.h"
#include "tools/report/time_of_day.h"
#include "tools/report/undo_program.h"

namespace fs = std::filesystem;

namespace {

// Logs of one working directory, read as one stream of lines.
struct LogSet {
    std::string directory;
    std::vector<LogFile> files;
};

struct InputError {
    std::string message;
};

// Paths are UTF-8 texts here, as the command line and the per-user folder
// give them. std::filesystem takes and gives them as UTF-8 on every system;
// its plain strings would pass through the ANSI code page on Windows and
// lose the letters it cannot spell.
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// Empty for a name that is no text (a lone surrogate on Windows).
std::string TextOf(const fs::path& path) {
    try {
        const std::u8string utf8 = path.u8string();
        return std::string(utf8.begin(), utf8.end());
    } catch (const std::exception&) {
        return std::string();
    }
}

std::string Joined(const std::string& directory, const std::string& name) {
    return directory == "." ? name : TextOf(PathOf(directory) / PathOf(name));
}

// The communication logs in a directory, by name. A directory that is only
// looked into when it is there (not `required`) gives none instead of an error.
std::vector<LogFile> LogsIn(const std::string& directory, bool required = true) {
    std::vector<LogFile> files;
    std::error_code ec;
    fs::directory_iterator it(PathOf(directory), ec);
    if (ec && !required) return files;
    if (ec) throw InputError{"cannot read " + directory + ": " + ec.message()};
    for (const fs::directory_entry& entry : it) {
        const std::string name = TextOf(entry.path().filename());
        auto parsed = ReadLogFileName(name);
        if (!parsed || !entry.is_regular_file(ec)) continue;
        files.push_back({Joined(directory, name), std::move(parsed)});
    }
    if (files.empty() && required) throw InputError{"no communication logs (Komunikace*.log) in " + directory};
    return files;
}

// Inputs grouped by the directory they lie in: each directory's logs are
// one working directory's record, read in order on their own. The per-user
// folder (`userFolder`, empty for none) is read as one more, when it holds
// logs; the working directory read by default may then hold none.
std::vector<LogSet> Gather(const std::vector<std::string>& inputs, std::string userFolder) {
    while (userFolder.size() > 1 && (userFolder.back() == '/' || userFolder.back() == '\\')) userFolder.pop_back();
    const std::vector<LogFile> userLogs = userFolder.empty() ? std::vector<LogFile>() : LogsIn(userFolder, false);
    std::vector<LogSet> sets;
    std::map<std::string, std::size_t> byDirectory;
    std::set<std::string> seen;
    auto add = [&](const std::string& directory, LogFile file) {
        std::error_code ec;
        const std::string key = TextOf(fs::weakly_canonical(PathOf(file.path), ec));
        if (!seen.insert(ec ? file.path : key).second) return;
        const std::string dirKey = TextOf(fs::weakly_canonical(PathOf(directory), ec));
        auto [it, inserted] = byDirectory.try_emplace(ec ? directory : dirKey, sets.size());
        if (inserted) sets.push_back({directory, {}});
        sets[it->second].files.push_back(std::move(file));
    };
    for (const std::string& input : inputs.empty() ? std::vector<std::string>{"."} : inputs) {
        std::error_code ec;
        const fs::file_status status = fs::status(PathOf(input), ec);
        if (ec) throw InputError{"cannot read " + input + ": " + ec.message()};
        if (fs::is_directory(status)) {
            for (LogFile& file : LogsIn(input, !(inputs.empty() && !userLogs.empty()))) add(input, std::move(file));
        } else if (fs::is_regular_file(status)) {
            const fs::path path = PathOf(input);
            const std::string directory = path.has_parent_path() ? TextOf(path.parent_path()) : ".";
            add(directory, {input, ReadLogFileName(TextOf(path.filename()))});
        } else {
            throw InputError{"cannot read " + input + ": not a file or directory"};
        }
    }
    // A run whose working directory stopped taking its lines went on in the
    // per-user folder: read with one working directory, the two are one
    // record, merged by time and joined by the run.
    const std::string joinWith = sets.size() == 1 ? sets.front().directory : userFolder;
    for (const LogFile& file : userLogs) add(joinWith, file);
    return sets;
}

// The unattended time-out the runs waited with: --timeout, else the settings
// the program beside this one reads. A value that is no number counts as
// endless (no request is then taken to have ended by time alone).
double UnattendedTimeout(const ReportOptions& options) {
    const double t = options.timeout
                         ? *options.timeout
                         : SettingsFile(FindSettingsFile(CurrentSettingsPlaces())).ReadFloat("Basic", "Timeout", 20);
    if (std::isnan(t)) return std::numeric_limits<double>::infinity();
    return t < 0 ? 0 : t;
}

class OpenFile {
public:
    explicit OpenFile(const std::string& path) : fd_(OpenForReading(path)) {
        if (fd_ < 0) throw InputError{"cannot read " + path + ": " + std::strerror(errno)};
    }
    ~OpenFile() { CloseReadFile(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// A fallback file holding the whole text of a cut line is named by the
// clock read after the failed write: the same second, or one or two later.
constexpr int kCutCopySeconds = 2;

// One file's lines as the writer meant them. The writer leaves a cut line
// ended by LF alone, and the next line ends with CR LF; a file of LF line
// ends throughout (converted by some tool) has no cut lines. Until a CR LF
// line has been seen, a line ended by LF alone waits for the next one to tell.
class FileLines {
public:
    // A line read: most are viewed in the reader's buffer, valid until the
    // file's next line is read; one kept longer holds its own copy (Own).
    struct Item {
        std::string_view Text() const { return owned ? std::string_view(own) : borrowed; }
        void Own() {
            if (owned) return;
            own.assign(borrowed);
            owned = true;
        }
        std::string own;
        std::string_view borrowed;
        bool owned = true;
        bool overlong = false;
        bool cut = false;
    };

    // What the report keeps of a file while it reads it, and after: a line
    // held back from it may be read once the file itself is closed.
    struct State {
        explicit State(const LogFile& f) : file(f) {
            if (file.name) place.date = file.name->date;
            if (file.name && file.name->kind == LogFileName::Kind::Fallback) place.time = file.name->time;
        }
        LogFile file;
        LinePlace place; // the file's day, and for a fallback file its time: the same for each of its lines
        long long notUnderstood = 0;
        bool marked = false; // after a run> line of the one-to-one notation
        std::string runId;   // of the last run> line read from it
        bool done = false;   // read to its end; what is counted after that is told at once
    };

    explicit FileLines(const LogFile& file)
        : state_(std::make_shared<State>(file)), open_(file.path), reader_(open_.fd()) {}

    // The next line into `out` (whose storage is reused), valid until the
    // next call; false at the end.
    bool Next(Item& out) {
        if (queued_) {
            std::swap(out, *queued_);
            queued_.reset();
            return true;
        }
        while (const auto line = reader_.Next()) {
            const bool crLf = !line->overlong && !line->bareLf && !line->unterminated;
            const bool fromHeld = held_.has_value();
            if (fromHeld) {
                std::swap(out.own, *held_);
                out.owned = true;
                out.overlong = false;
                out.cut = crLf;
                held_.reset();
            }
            if (!seenCrLf_ && line->bareLf && !line->overlong) {
                held_ = std::string(line->text);
                if (fromHeld) return true;
                continue;
            }
            seenCrLf_ = seenCrLf_ || crLf;
            if (fromHeld) queued_ = Item{};
            Item& item = fromHeld ? *queued_ : out;
            if (fromHeld) {
                // handed out on the next call, after the line before it
                item.own.assign(line->text);
                item.owned = true;
            } else {
                item.borrowed = line->text;
                item.owned = false;
            }
            item.overlong = line->overlong;
            item.cut = line->unterminated || line->bareLf;
            return true;
        }
        if (reader_.Error() != 0)
            throw InputError{"cannot read " + state_->file.path + ": " + std::strerror(reader_.Error())};
        if (!held_) return false;
        std::swap(out.own, *held_);
        out.owned = true;
        out.overlong = false;
        out.cut = false;
        held_.reset();
        return true;
    }

    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
    OpenFile open_;
    LogLineReader reader_;
    bool seenCrLf_ = false;
    std::optional<std::string> held_;
    std::optional<Item> queued_;
};

// A line's time and the text after it ("[tag] client> ..." or "client>
// ..."), as the places compare them; a line cut inside its tag or its kind
// is split where its tag begins. None when neither can be found.
struct TimeAndRest {
    std::string_view time, rest;
};
std::optional<TimeAndRest> SplitAtTime(std::string_view line) {
    if (const auto parsed = ParseLogLine(line)) return TimeAndRest{parsed->time, line.substr(parsed->kindAt)};
    for (std::size_t at = line.find(" ["); at != std::string_view::npos; at = line.find(" [", at + 1)) {
        std::size_t k = at + 2;
        while (k < line.size() && line[k] >= '0' && line[k] <= '9') ++k;
        if (k > at + 2 && (k == line.size() || line[k] == '@'))
            return TimeAndRest{line.substr(0, at), line.substr(at + 1)};
    }
    return std::nullopt;
}

std::string_view AfterTime(std::string_view line) {
    const auto split = SplitAtTime(line);
    return split ? split->rest : line;
}

// The id of the run a run> line starts; empty for any other line.
std::string RunIdOf(std::string_view line) {
    const auto parsed = ParseLogLine(line);
    if (!parsed || parsed->kind != LineKind::Run) return std::string();
    const auto run = ReadRunText(parsed->text, false);
    return run ? run->Id() : std::string();
}

class SetReader {
public:
    SetReader(Reconciler& reconciler, std::FILE* err) : feeder_(reconciler), err_(err) {}

    // One day of the set: its daily files (the working directory's and the
    // per-user folder's) merged by the time of their lines, a run's lines
    // kept together within a second, and its fallback files read where their
    // time falls. `counted`: its lines not understood are told and counted
    // (not so for the neighbours of the day --date asks for).
    void Day(const LogDay& day, bool counted = true) {
        counted_ = counted;
        std::size_t nextFallback = 0;
        // Fallback files written before a daily line's second are read before it.
        auto fallbacksBefore = [&](std::optional<int> seconds) {
            while (nextFallback < day.fallbacks.size() &&
                   (!seconds || day.fallbacks[nextFallback].name->secondsOfDay < *seconds)) {
                FileLines fallback(day.fallbacks[nextFallback++]);
                FileLines::Item item;
                while (fallback.Next(item)) Feed(fallback.state(), item, day);
                fallback.state()->done = true;
                Told(*fallback.state());
            }
        };
        wholeElsewhere_ = [&](std::string_view cut) {
            const auto split = SplitAtTime(cut);
            if (!split || split->time.empty()) return false;
            const auto seconds = SecondsOfDay(split->time);
            const std::string_view rest = split->rest;
            for (std::size_t k = nextFallback; seconds && k < day.fallbacks.size(); ++k) {
                const int at = day.fallbacks[k].name->secondsOfDay;
                if (at > *seconds + kCutCopySeconds) break;
                if (at >= *seconds && FallbackHolds(day.fallbacks[k].path, rest)) return true;
            }
            return false;
        };

        struct Head {
            std::unique_ptr<FileLines> lines;
            FileLines::Item item;
            bool any = false;
            int seconds = -1; // of the line, or of the one before it when it has none
        };
        std::vector<Head> heads;
        // A line is parsed for its time only where it is needed: to merge
        // two daily files, or to place fallback files.
        auto advance = [&](Head& h) {
            h.any = h.lines->Next(h.item);
            if (!h.any || h.item.overlong || (heads.size() < 2 && nextFallback == day.fallbacks.size())) return;
            if (const auto parsed = ParseLogLine(h.item.Text()))
                if (const auto seconds = SecondsOfDay(parsed->time)) h.seconds = *seconds;
        };
        for (const LogFile& daily : day.daily) heads.push_back({std::make_unique<FileLines>(daily), {}, false, -1});
        for (Head& h : heads) advance(h);
        for (;;) {
            Head* next = nullptr;
            for (Head& h : heads) {
                if (!h.any) continue;
                if (!next || h.seconds < next->seconds) {
                    next = &h;
                } else if (h.seconds == next->seconds && heads.size() > 1 && !feeder_.RunId().empty()) {
                    // Within one second, the run that is writing goes on first.
                    // A line's own tag names its run; else a run> line, else the file's last one.
                    auto runOf = [](const Head& x) {
                        if (const auto parsed = ParseLogLine(x.item.Text()); parsed && !parsed->run.empty())
                            return std::string(parsed->run);
                        const std::string id = RunIdOf(x.item.Text());
                        return id.empty() ? x.lines->state()->runId : id;
                    };
                    if (runOf(*next) != feeder_.RunId() && runOf(h) == feeder_.RunId()) next = &h;
                }
            }
            if (!next) break;
            if (nextFallback < day.fallbacks.size() && next->seconds >= 0) fallbacksBefore(next->seconds);
            Feed(next->lines->state(), next->item, day);
            advance(*next);
        }
        fallbacksBefore(std::nullopt);
        ReleaseHeld();
        for (Head& h : heads) Told(*h.lines->state());
        wholeElsewhere_ = nullptr;
    }

    long long NotUnderstood() const { return total_; }

private:
    // The fallback file's text, after a run> line of its own, begins with these bytes.
    static bool FallbackHolds(const std::string& path, std::string_view bytes) {
        const int fd = OpenForReading(path);
        if (fd < 0) return false;
        std::string head(bytes.size() + 512, '\0');
        std::size_t got = 0;
        for (long n; got < head.size() && (n = ReadFromFile(fd, head.data() + got, head.size() - got)) > 0;)
            got += static_cast<std::size_t>(n);
        CloseReadFile(fd);
        head.resize(got);
        if (head.starts_with(bytes)) return true;
        if (head.starts_with("run> ")) {
            const std::size_t end = head.find("\r\n");
            head.erase(0, end == std::string::npos ? head.size() : end + 2);
        }
        return head.starts_with(bytes);
    }

    void Told(FileLines::State& lines) {
        if (lines.notUnderstood > 0 && counted_) {
            const long long n = lines.notUnderstood;
            std::fprintf(err_, "%lld line%s not understood in %s\n", n, n == 1 ? "" : "s", lines.file.path.c_str());
            total_ += n;
        }
        lines.notUnderstood = 0;
    }

    using FileState = std::shared_ptr<FileLines::State>;

    void Feed(const FileState& lines, FileLines::Item& item, const LogDay& day) {
        if (item.cut && !item.overlong && wholeElsewhere_ && wholeElsewhere_(item.Text())) return;
        // A line cut in one place whose whole text the run wrote next in
        // another counts as written: it waits for the run's next line.
        if (held_) {
            const std::string id = item.overlong ? std::string() : RunIdOf(item.Text());
            if (!id.empty() && id == feeder_.RunId()) {
                // the run's line in the other place: the held line waits on
            } else if (lines != held_->from && !item.overlong &&
                       AfterTime(item.Text()).starts_with(AfterTime(held_->item.Text()))) {
                held_.reset();
            } else {
                ReleaseHeld();
            }
        }
        if (item.cut && !item.overlong && day.daily.size() > 1) {
            item.Own(); // kept past its file's next line
            held_ = Held{lines, std::move(item)};
            return;
        }
        One(*lines, item);
    }

    void ReleaseHeld() {
        if (!held_) return;
        Held held = std::move(*held_);
        held_.reset();
        One(*held.from, held.item);
        // Its file was read to the end before: what it adds is told now.
        if (held.from->done) Told(*held.from);
    }

    void One(FileLines::State& lines, const FileLines::Item& item) {
        feeder_.SetMarked(lines.marked);
        if (!feeder_.Line(item.Text(), item.overlong, item.cut, lines.place)) ++lines.notUnderstood;
        lines.marked = feeder_.Marked();
        if (!feeder_.LineRunId().empty()) lines.runId = feeder_.LineRunId();
    }

    // A held line shares its file's state: the file may be closed (a
    // fallback file is read whole at once) before the line is read.
    struct Held {
        FileState from;
        FileLines::Item item;
    };

    LogFeeder feeder_;
    std::FILE* err_;
    bool counted_ = true;
    long long total_ = 0;
    std::function<bool(std::string_view)> wholeElsewhere_;
    std::optional<Held> held_;
};

} // namespace

std::optional<long long> MomentOf(const std::string& date, std::string_view time) {
    const auto seconds = SecondsOfDay(time);
    if (!seconds || date.size() != 8) return std::nullopt;
    for (char c : date)
        if (c < '0' || c > '9') return std::nullopt;
    // Days from the civil date (proleptic Gregorian calendar).
    long long y = std::stoll(date.substr(0, 4));
    const int m = std::stoi(date.substr(4, 2));
    const int d = std::stoi(date.substr(6, 2));
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return (era * 146097 + doe) * 86400 + *seconds;
}

std::optional<long long> LogFeeder::Moment(const std::string& date, std::string_view time) {
    if (date != dayOf_) {
        dayOf_ = date;
        dayStart_ = MomentOf(date, "0:00:00");
    }
    if (time != timeOf_) {
        timeOf_.assign(time);
        secondsOf_ = SecondsOfDay(time);
    }
    if (!dayStart_ || !secondsOf_) return std::nullopt;
    return *dayStart_ + *secondsOf_;
}

bool LogFeeder::Line(std::string_view line, bool overlong, bool cut, const LinePlace& place) {
    lineRunId_.clear();
    if (overlong) {
        reconciler_.Unreadable("line not understood", cut, place);
        return false;
    }
    bool understood = true;
    std::string_view rest = line;
    for (;;) {
        const auto parsed = ParseLogLine(rest);
        if (!parsed) {
            // A cut line may have lost even its kind: it may have been a request.
            reconciler_.Unreadable(cut ? "cut line" : "line not understood", cut, place);
            return false;
        }
        if (const auto head = CutHeadOf(rest, *parsed)) {
            // Cut before its kind, the next line appended: the cut one may
            // have been anything of its run; the appended one is read whole.
            reconciler_.Lane(head->run, head->terminal);
            reconciler_.Unreadable("cut line", true, place);
            understood = false;
            rest = rest.substr(head->appendedAt);
            continue;
        }
        // A line that names its run belongs to it, whatever other runs
        // write between its lines; it is of a writer of the one-to-one notation.
        reconciler_.Lane(parsed->run, parsed->terminal);
        if (!parsed->run.empty()) marked_ = true;
        // A cut line with the next one appended to it (an earlier writer did
        // that): both are read, the first as cut.
        const auto joined = JoinedLineAt(parsed->text);
        // The run a line's first kind starts, read from its whole text as
        // the places compare it (RunIdOf).
        const bool thisCut = joined ? true : cut;
        const std::string_view text = joined ? parsed->text.substr(0, *joined) : parsed->text;
        runTextRead_ = false;
        if (parsed->kind == LineKind::Run) {
            // Read once: for the line's run id here and for the run's start in One.
            runTextRead_ = ReadRunTextInto(text, runText_, false);
            if (runTextRead_)
                runText_.IdInto(runId_);
            else
                runId_.clear();
            if (rest.data() == line.data()) {
                if (!joined)
                    lineRunId_ = runId_;
                else if (const auto whole = ReadRunText(parsed->text, false))
                    lineRunId_ = whole->Id();
            }
        }
        // Only what may start a transaction or a run needs its place: the
        // received data, most of a log, goes without a copy of it.
        if (parsed->kind == LineKind::Server || parsed->kind == LineKind::Result) {
            understood = One(parsed->kind, text, thisCut, place) && !thisCut && understood;
        } else {
            LinePlace& at = at_;
            at.date.assign(place.date);
            at.time.assign(place.time.empty() ? parsed->time : std::string_view(place.time));
            at.at = Moment(at.date, at.time);
            understood = One(parsed->kind, text, thisCut, at) && !thisCut && understood;
        }
        if (!joined) return understood;
        rest = parsed->text.substr(*joined);
    }
}

bool LogFeeder::One(LineKind kind, std::string_view text, bool cut, const LinePlace& place) {
    // Sent frames: the log's notation after a marked run> line (a frame
    // header's blanks stay literal there), else the send notation.
    // Both read into the feeder's buffers, whose room serves every line.
    auto sentFrame = [&](std::string_view notation) {
        if (marked_) return ReadOneToOneInto(notation, true, sentBytes_);
        DekonvertInto(notation, sentBytes_);
        return true;
    };
    switch (kind) {
    case LineKind::Client: {
        if (!sentFrame(text)) {
            reconciler_.Unreadable("line not understood", cut, place);
            return false;
        }
        reconciler_.Sent(sentBytes_, place, cut);
        return true;
    }
    case LineKind::Server: {
        // Bytes outside frames the writer only counted: nothing to read.
        if (marked_ && ReadLeftOutLine(text)) return true;
        bool read = true;
        if (marked_) {
            read = ReadOneToOneInto(text, false, readBytes_);
        } else if (auto bytes = ReadKonvertExactly(text)) {
            readBytes_ = std::move(*bytes);
        } else {
            read = false;
        }
        if (!read) {
            reconciler_.Unreadable("line not understood", false, place);
            return false;
        }
        reconciler_.Received(readBytes_, cut, marked_);
        return true;
    }
    case LineKind::Run: {
        marked_ = runTextRead_ && !runText_.started.empty();
        reconciler_.RunStarted(place, runId_, runTextRead_ && runText_.window);
        return runTextRead_;
    }
    case LineKind::Unsent: {
        const auto notation = ReadUnsentText(text);
        if (!notation || !sentFrame(*notation)) {
            reconciler_.Unreadable("line not understood", false, place);
            return false;
        }
        reconciler_.Unsent(sentBytes_, place, cut);
        return true;
    }
    case LineKind::Result: {
        const auto told = ReadResultText(text);
        reconciler_.RunEnded(told);
        return told.has_value();
    }
    }
    return false;
}

int RunReport(const ReportOptions& options, std::FILE* out, std::FILE* err) {
    try {
        const std::vector<LogSet> sets =
            Gather(options.inputs, !options.userFolder               ? std::string()
                                   : !options.userFolderPath.empty() ? options.userFolderPath
                                                                     : PerUserLogFolder(false));
        std::unique_ptr<ReportWriter> writer = MakeReportWriter(
            options.format, out, options.undoProgram.empty() ? UndoProgramHere() : options.undoProgram);
        ReportSummary summary;
        // A day's transactions are those whose request was sent that day: a
        // run begun the evening before, and the lines a run wrote after
        // midnight, are read too.
        std::optional<DayRange> days;
        if (options.date) days = DayRange{NeighbourDay(*options.date, -1), NeighbourDay(*options.date, 1)};
        ReversalLinker linked([&](const Transaction& t) {
            if (options.date && t.date != *options.date) return;
            summary.Add(t);
            if (!options.onlyInDoubt || InDoubt(t.Result())) writer->Add(t);
        });
        Reconciler reconciler([&](Transaction&& t) { linked.Add(std::move(t)); },
                              kConnectTimeoutSeconds + UnattendedTimeout(options));
        long long notUnderstood = 0;
        for (const LogSet& set : sets) {
            SetReader reader(reconciler, err);
            for (const LogDay& day : ArrangeByDay(set.files, days))
                reader.Day(day, !options.date || day.date == *options.date);
            reconciler.Finish(); // another directory is another till
            linked.Finish();
            notUnderstood += reader.NotUnderstood();
        }
        writer->Finish(summary);
        if (std::fflush(out) != 0) {
            std::fprintf(err, "ulkprog-report: cannot write the report: %s\n", std::strerror(errno));
            return kExitBadInput;
        }
        return summary.InDoubt() > 0 || notUnderstood > 0 ? kExitSomethingInDoubt : kExitNothingInDoubt;
    } catch (const InputError& e) {
        std::fprintf(err, "ulkprog-report: %s\n", e.message.c_str());
        return kExitBadInput;
    }
}
