#include "tools/report/report_run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "protocol/notation.h"
#include "tools/common/tool_files.h"
#include "tools/report/log_files.h"
#include "tools/report/log_lines.h"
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

std::string Joined(const std::string& directory, const std::string& name) {
    return directory == "." ? name : (fs::path(directory) / name).string();
}

// The communication logs in a directory, by name.
std::vector<LogFile> LogsIn(const std::string& directory) {
    std::vector<LogFile> files;
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    if (ec) throw InputError{"cannot read " + directory + ": " + ec.message()};
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        auto parsed = ReadLogFileName(name);
        if (!parsed || !entry.is_regular_file(ec)) continue;
        files.push_back({Joined(directory, name), std::move(parsed)});
    }
    if (files.empty()) throw InputError{"no communication logs (Komunikace*.log) in " + directory};
    return files;
}

// Inputs grouped by the directory they lie in: each directory's logs are
// one working directory's record, read in order on their own.
std::vector<LogSet> Gather(const std::vector<std::string>& inputs) {
    std::vector<LogSet> sets;
    std::map<std::string, std::size_t> byDirectory;
    std::set<std::string> seen;
    auto add = [&](const std::string& directory, LogFile file) {
        std::error_code ec;
        const std::string key = fs::weakly_canonical(file.path, ec).string();
        if (!seen.insert(ec ? file.path : key).second) return;
        const std::string dirKey = fs::weakly_canonical(directory, ec).string();
        auto [it, inserted] = byDirectory.try_emplace(ec ? directory : dirKey, sets.size());
        if (inserted) sets.push_back({directory, {}});
        sets[it->second].files.push_back(std::move(file));
    };
    for (const std::string& input : inputs.empty() ? std::vector<std::string>{"."} : inputs) {
        std::error_code ec;
        const fs::file_status status = fs::status(input, ec);
        if (ec) throw InputError{"cannot read " + input + ": " + ec.message()};
        if (fs::is_directory(status)) {
            for (LogFile& file : LogsIn(input)) add(input, std::move(file));
        } else if (fs::is_regular_file(status)) {
            const fs::path path(input);
            const std::string directory = path.has_parent_path() ? path.parent_path().string() : ".";
            add(directory, {input, ReadLogFileName(path.filename().string())});
        } else {
            throw InputError{"cannot read " + input + ": not a file or directory"};
        }
    }
    return sets;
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
        for (const LogFile& daily : day.daily) {
            File(daily, [&](std::string_view time) {
                if (const auto seconds = SecondsOfDay(time)) fallbacksBefore(seconds);
            });
        }
        fallbacksBefore(std::nullopt);
    }

    long long NotUnderstood() const { return total_; }

private:
    template <class BeforeLine> void File(const LogFile& file, BeforeLine beforeLine) {
        OpenFile open(file.path);
        LogLineReader reader(open.fd());
        LinePlace place;
        if (file.name) place.date = file.name->date;
        const bool fallback = file.name && file.name->kind == LogFileName::Kind::Fallback;
        long long notUnderstood = 0; // fallback files read in between count for themselves
        while (const auto line = reader.Next()) {
            if (!line->overlong) {
                if (const auto parsed = ParseLogLine(line->text); parsed && !fallback) beforeLine(parsed->time);
            }
            place.time = fallback ? file.name->time : std::string();
            if (!feeder_.Line(line->text, line->overlong, line->unterminated, place)) ++notUnderstood;
        }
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

bool LogFeeder::Line(std::string_view line, bool overlong, bool unterminated, const LinePlace& place) {
    // A cut line is still read as far as it goes: a request cut short was
    // sent all the same, and must not vanish from the report.
    if (overlong) return false;
    const auto parsed = ParseLogLine(line);
    if (!parsed) return false;
    if (parsed->direction == Direction::Client) {
        LinePlace at = place;
        if (at.time.empty()) at.time = std::string(parsed->time);
        reconciler_.Sent(parsed->text, at);
        return !unterminated;
    }
    const auto bytes = KonvertInverse(parsed->text);
    if (!bytes) return false;
    reconciler_.Received(*bytes);
    return !unterminated;
}

int RunReport(const ReportOptions& options, std::FILE* out, std::FILE* err) {
    try {
        const std::vector<LogSet> sets = Gather(options.inputs);
        std::unique_ptr<ReportWriter> writer = MakeReportWriter(options.format, out);
        ReportSummary summary;
        Reconciler reconciler([&](const Transaction& t) {
            summary.Add(t);
            if (!options.onlyInDoubt || InDoubt(t.Result())) writer->Add(t);
        });
        long long notUnderstood = 0;
        for (const LogSet& set : sets) {
            SetReader reader(reconciler, err);
            for (const LogDay& day : ArrangeByDay(set.files, options.date)) reader.Day(day);
            reconciler.Finish(); // another directory is another till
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
