#include "tools/report/report_run.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "components/ini_file.h"
#include "system/log_file.h"
#include "system/settings_path.h"
#include "protocol/notation.h"
#include "system/read_file.h"
#include "tools/report/log_files.h"
#include "tools/report/log_lines.h"
#include "tools/report/reversals.h"
#include "tools/report/time_of_day.h"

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
    for (const LogFile& file : userLogs) add(userFolder, file);
    return sets;
}

// The unattended time-out the runs waited with: --timeout, else the settings
// the program beside this one reads. A value that is no number counts as
// endless (no request is then taken to have ended by time alone).
double UnattendedTimeout(const ReportOptions& options) {
    const double t = options.timeout ? *options.timeout
                                     : TIniFile(FindSettingsFile(CurrentSettingsPlaces())).ReadFloat("Basic", "Timeout", 20);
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

class SetReader {
public:
    SetReader(Reconciler& reconciler, std::FILE* err) : feeder_(reconciler), err_(err) {}

    void Day(const LogDay& day) {
        std::size_t nextFallback = 0;
        // Fallback files written before a daily line's second are read before it.
        auto fallbacksBefore = [&](std::optional<int> seconds) {
            while (nextFallback < day.fallbacks.size() &&
                   (!seconds || day.fallbacks[nextFallback].name->secondsOfDay < *seconds)) {
                File(day.fallbacks[nextFallback++], [](std::string_view) {});
            }
        };
        // A daily line cut by a failed write left its whole text in a
        // fallback file of the same moment: that one is read in its place.
        auto wholeElsewhere = [&](std::string_view cut) {
            const auto parsed = ParseLogLine(cut);
            if (!parsed || parsed->time.empty()) return false;
            const auto seconds = SecondsOfDay(parsed->time);
            const std::string_view rest = cut.substr(parsed->time.size() + 1);
            for (std::size_t k = nextFallback; seconds && k < day.fallbacks.size(); ++k) {
                const int at = day.fallbacks[k].name->secondsOfDay;
                if (at > *seconds + kCutCopySeconds) break;
                if (at >= *seconds && StartsWith(day.fallbacks[k].path, rest)) return true;
            }
            return false;
        };
        for (const LogFile& daily : day.daily) {
            File(
                daily,
                [&](std::string_view line) {
                    if (nextFallback == day.fallbacks.size()) return; // no time to read
                    const auto parsed = ParseLogLine(line);
                    if (!parsed) return;
                    if (const auto seconds = SecondsOfDay(parsed->time)) fallbacksBefore(seconds);
                },
                wholeElsewhere);
        }
        fallbacksBefore(std::nullopt);
    }

    long long NotUnderstood() const { return total_; }

private:
    // The fallback file's text begins with these bytes.
    static bool StartsWith(const std::string& path, std::string_view bytes) {
        const int fd = OpenForReading(path);
        if (fd < 0) return false;
        std::string head(bytes.size(), '\0');
        std::size_t got = 0;
        for (long n; got < head.size() && (n = ReadFromFile(fd, head.data() + got, head.size() - got)) > 0;)
            got += static_cast<std::size_t>(n);
        CloseReadFile(fd);
        return got == head.size() && head == bytes;
    }

    template <class BeforeLine, class WholeElsewhere = bool (*)(std::string_view)>
    void File(const LogFile& file, BeforeLine beforeLine,
              WholeElsewhere wholeElsewhere = [](std::string_view) { return false; }) {
        OpenFile open(file.path);
        LogLineReader reader(open.fd());
        LinePlace place;
        if (file.name) place.date = file.name->date;
        const bool fallback = file.name && file.name->kind == LogFileName::Kind::Fallback;
        long long notUnderstood = 0; // fallback files read in between count for themselves
        // The writer leaves a cut line ended by LF alone, and the next line
        // ends with CR LF; a file of LF line ends throughout (converted by
        // some tool) has no cut lines. Until a CR LF line has been seen, a
        // line ended by LF alone waits for the next one to tell.
        bool seenCrLf = false;
        std::optional<std::string> held;
        auto feed = [&](std::string_view text, bool overlong, bool cut) {
            if (cut && !overlong && wholeElsewhere(text)) return;
            // The line is parsed for its time only where fallback files are left to place.
            if (!overlong && !fallback) beforeLine(text);
            place.time = fallback ? file.name->time : std::string();
            if (!feeder_.Line(text, overlong, cut, place)) ++notUnderstood;
        };
        while (const auto line = reader.Next()) {
            const bool crLf = !line->overlong && !line->bareLf && !line->unterminated;
            if (held) {
                const std::string text = std::move(*held);
                held.reset();
                feed(text, false, crLf);
            }
            if (!seenCrLf && line->bareLf && !line->overlong) {
                held = std::string(line->text);
                continue;
            }
            seenCrLf = seenCrLf || crLf;
            feed(line->text, line->overlong, line->unterminated || line->bareLf);
        }
        if (held) feed(*held, false, false);
        if (reader.Error() != 0) throw InputError{"cannot read " + file.path + ": " + std::strerror(reader.Error())};
        if (notUnderstood > 0) {
            const long long n = notUnderstood;
            std::fprintf(err_, "%lld line%s not understood in %s\n", n, n == 1 ? "" : "s", file.path.c_str());
            total_ += n;
        }
    }

    LogFeeder feeder_;
    std::FILE* err_;
    long long total_ = 0;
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
    const auto seconds = SecondsOfDay(time);
    if (!dayStart_ || !seconds) return std::nullopt;
    return *dayStart_ + *seconds;
}

bool LogFeeder::Line(std::string_view line, bool overlong, bool cut, const LinePlace& place) {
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
        // A cut line with the next one appended to it (an earlier writer did
        // that): both are read, the first as cut.
        const auto joined = JoinedLineAt(parsed->text);
        const bool thisCut = joined ? true : cut;
        const std::string_view text = joined ? parsed->text.substr(0, *joined) : parsed->text;
        // Only what may start a transaction or a run needs its place: the
        // received data, most of a log, goes without a copy of it.
        if (parsed->kind == LineKind::Server || parsed->kind == LineKind::Result) {
            understood = One(parsed->kind, text, thisCut, place) && !thisCut && understood;
        } else {
            LinePlace at = place;
            if (at.time.empty()) at.time = std::string(parsed->time);
            at.at = Moment(at.date, at.time);
            understood = One(parsed->kind, text, thisCut, at) && !thisCut && understood;
        }
        if (!joined) return understood;
        rest = parsed->text.substr(*joined);
    }
}

bool LogFeeder::One(LineKind kind, std::string_view text, bool cut, const LinePlace& place) {
    switch (kind) {
    case LineKind::Client: reconciler_.Sent(text, place, cut); return true;
    case LineKind::Server: {
        const auto bytes = KonvertInverse(text);
        if (!bytes) {
            reconciler_.Unreadable("line not understood", false, place);
            return false;
        }
        reconciler_.Received(*bytes, cut);
        return true;
    }
    case LineKind::Run: reconciler_.RunStarted(place); return ReadRunText(text);
    case LineKind::Unsent: {
        const auto notation = ReadUnsentText(text);
        if (!notation) {
            reconciler_.Unreadable("line not understood", false, place);
            return false;
        }
        reconciler_.Unsent(*notation, place, cut);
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
        const std::vector<LogSet> sets = Gather(options.inputs, options.userFolder ? PerUserLogFolder(false) : "");
        std::unique_ptr<ReportWriter> writer = MakeReportWriter(options.format, out);
        ReportSummary summary;
        ReversalLinker linked([&](const Transaction& t) {
            summary.Add(t);
            if (!options.onlyInDoubt || InDoubt(t.Result())) writer->Add(t);
        });
        Reconciler reconciler([&](const Transaction& t) { linked.Add(t); },
                              kConnectTimeoutSeconds + UnattendedTimeout(options));
        long long notUnderstood = 0;
        for (const LogSet& set : sets) {
            SetReader reader(reconciler, err);
            for (const LogDay& day : ArrangeByDay(set.files, options.date)) reader.Day(day);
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
