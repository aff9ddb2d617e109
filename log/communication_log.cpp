#include "log/communication_log.h"

#include <cstdio>
#include <set>

#include "system/locale.h"
#include "system/log_file.h"

namespace {

// How many "-1", "-2", ... names a fallback tries when its name is taken.
constexpr int kFallbackSuffixTries = 1000;

// The process's run> line, and the daily files (by path) that hold it;
// the run's id and the terminal that every line names.
struct RunMark {
    std::string line;
    std::set<std::string> places;
    std::string id;       // PID@MOMENT; empty when the line has no start moment
    std::string terminal; // ADDRESS:PORT in the log's notation; empty when none
};

// "PID@MOMENT" of "run> pid PID started MOMENT ...", empty for any other line.
std::string RunIdOf(const std::string& line) {
    const std::string head = "run> pid ";
    if (line.rfind(head, 0) != 0) return "";
    std::size_t at = head.size();
    const std::size_t pid = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    const std::size_t pidEnd = at;
    const std::string started = " started ";
    if (pidEnd == pid || line.compare(at, started.size(), started) != 0) return "";
    at += started.size();
    const std::size_t moment = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    if (at - moment != 17) return "";
    return line.substr(pid, pidEnd - pid) + "@" + line.substr(moment, 17);
}

// Whether the text is a line about the terminal: what was sent and received.
bool AboutTheTerminal(std::string_view text) {
    return text.starts_with("client> ") || text.starts_with("server> ") || text.starts_with("unsent> ");
}
RunMark& Run() {
    static RunMark mark;
    return mark;
}

// Whether `text` goes into `place` behind the run> line: the place has not
// had it yet, and the text is not that line itself.
bool NeedsRunLine(const std::string& place, std::string_view text) {
    const RunMark& run = Run();
    return !run.line.empty() && text != run.line && run.places.count(place) == 0;
}

// The text as the log writes it: behind its tag.
std::string Tagged(std::string_view text) { return CommunicationLogTag(text) + std::string(text); }

// Appends one line to the daily file, behind the run> line where the file
// has not had it from this process; false when any of open, write or close
// failed (what was written before a failure stays in the file). Both lines
// go in one write, so the run> line is never left alone before a lost one.
bool AppendToDailyFile(const std::string& name, const std::function<LocalDateTime()>& now, std::string_view text) {
    std::string line;
    bool withRun = false;
    try {
        const std::string time = FormatLongTime(now());
        withRun = NeedsRunLine(name, text);
        if (withRun) line = time + " " + Tagged(Run().line) + "\r\n";
        line += time;
        line += ' ';
        line += Tagged(text);
        line += "\r\n";
    } catch (...) {
        return false; // nothing written; the text still goes to the fallback
    }
    if (!AppendToLogFile(name, line)) return false;
    if (!Run().line.empty()) Run().places.insert(name);
    return true;
}

std::string WithSuffix(const std::string& name, int suffix) {
    if (suffix == 0) return name;
    const std::string stem = name.substr(0, name.size() - 4); // before ".log"
    return stem + "-" + std::to_string(suffix) + ".log";
}

// The text alone in a new fallback file in `folder` ("" for the working
// directory). An existing file is never reused, so two fallbacks in the same
// millisecond both keep their text; a symbolic link at the name counts as
// taken too. False when the text was not written.
bool WriteFallbackFile(const std::string& folder, const std::function<LocalDateTime()>& now, std::string_view text) {
    const std::string base = FallbackLogName(now());
    // Each fallback file is a place of its own: the run> line goes first.
    std::string content = NeedsRunLine(std::string(), text) ? Tagged(Run().line) + "\r\n" : std::string();
    content += Tagged(text);
    content += "\r\n";
    for (int suffix = 0; suffix < kFallbackSuffixTries; ++suffix) {
        const CreateOutcome outcome = CreateLogFileExclusively(folder + WithSuffix(base, suffix), content);
        if (outcome != CreateOutcome::NameTaken) return outcome == CreateOutcome::Written;
    }
    return false;
}

std::string Digits(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

} // namespace

std::string DailyLogName(const LocalDateTime& t) {
    return "Komunikace" + Digits(t.year, 4) + Digits(t.month, 2) + Digits(t.day, 2) + ".log";
}

std::string FallbackLogName(const LocalDateTime& t) { return "Komunikace" + LogMoment(t) + ".log"; }

std::string LogMoment(const LocalDateTime& t) {
    return Digits(t.year, 4) + Digits(t.month, 2) + Digits(t.day, 2) + Digits(t.hour, 2) + Digits(t.minute, 2) +
           Digits(t.second, 2) + Digits(t.millisecond, 3);
}

void SetCommunicationLogRun(std::string runLine) {
    Run().id = RunIdOf(runLine);
    Run().terminal.clear(); // a new run has not connected yet
    Run().line = std::move(runLine);
    Run().places.clear();
}

void SetCommunicationLogTerminal(std::string addressAndPort) { Run().terminal = std::move(addressAndPort); }

std::string CommunicationLogTag(std::string_view text) {
    const RunMark& run = Run();
    if (run.id.empty()) return "";
    if (run.terminal.empty() || !AboutTheTerminal(text)) return "[" + run.id + "] ";
    return "[" + run.id + " " + run.terminal + "] ";
}

std::string FormatLongTime(const LocalDateTime& t) {
    std::string text = LocaleLongTime(t);
    if (text.empty()) text = Digits(t.hour, 2) + ":" + Digits(t.minute, 2) + ":" + Digits(t.second, 2);
    return text;
}

void AppendToCommunicationLog(std::string_view text, const std::function<LocalDateTime()>& now) {
    try {
        const std::function<LocalDateTime()>& clock = now ? now : std::function<LocalDateTime()>(LocalNow);
        // One reading of the clock names the file for both the existence test
        // (inside open) and the open itself.
        const std::string dailyName = DailyLogName(clock());
        if (AppendToDailyFile(dailyName, clock, text) || WriteFallbackFile("", clock, text)) return;
        // The working directory takes nothing (a read-only folder, a program
        // folder under a standard user): the same names in the user's own
        // folder, so the line is kept somewhere the report reads too. Lost
        // only when that fails as well.
        const std::string folder = PerUserLogFolder(true);
        if (folder.empty()) return;
        if (!AppendToDailyFile(folder + dailyName, clock, text)) WriteFallbackFile(folder, clock, text);
    } catch (...) {
        // The log never gets in its callers' way.
    }
}
