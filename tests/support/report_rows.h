// What the report's property tests share: the scenarios the terminal
// simulator plays, the report run in the test's own process over a folder
// with its CSV rows read back, and a log with one line cut in half, as the
// writer leaves a cut line now (LF alone) and as an earlier writer joined
// the next line to it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_dir.h"

// The scenario names the simulator's help lists under "Built-in scenarios":
// the lines indented by two blanks that hold a name alone.
inline std::vector<std::string> SimulatorScenarios() {
    const ToolRun help = RunTool({ToolPath("ulkprog-termsim"), "--help"});
    std::vector<std::string> names;
    std::istringstream lines(help.out);
    bool inList = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Built-in scenarios")) {
            inList = true;
            continue;
        }
        if (!inList) continue;
        if (line.empty()) break;
        if (line.size() > 2 && line.starts_with("  ") && line[2] >= 'a' && line[2] <= 'z' &&
            line.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", 2) == std::string::npos)
            names.push_back(line.substr(2));
    }
    return names;
}

struct CsvReport {
    int status = -1;
    std::vector<std::vector<std::string>> rows; // the cells of each row after the header
    std::string err;
};

// The outcomes that say nothing is in doubt.
inline bool CertainOutcome(const std::string& outcome) {
    return outcome == "approved" || outcome == "declined" || outcome == "not-sent";
}

// Everything written to `f`, which is closed.
inline std::string TakeStream(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The report over `dir` as CSV, run in this process (report_rows.cpp), with
// the time-out its runs had. With `userFolder`, the per-user folder under
// XDG_STATE_HOME is read as well.
CsvReport CsvReportOn(ScratchDir& scratch, const std::filesystem::path& dir, double timeout,
                      const std::string& userFolder = "");

// Calls `f` with `log` with each of its lines cut in half, each way, what
// was cut and the line as written; stops when `f` returns false.
inline void ForEachOneLineCut(
    const std::string& log,
    const std::function<bool(const std::string& cut, const std::string& what, const std::string& line)>& f) {
    std::vector<std::size_t> starts = {0};
    for (std::size_t at = log.find('\n'); at != std::string::npos && at + 1 < log.size(); at = log.find('\n', at + 1))
        starts.push_back(at + 1);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t begin = starts[k];
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : log.size(); // after its LF
        const std::size_t keep = (end - begin) / 2;
        for (const bool joined : {false, true}) {
            const std::string cut = log.substr(0, begin + keep) + (joined ? "" : "\n") + log.substr(end);
            if (!f(cut, "line " + std::to_string(k + 1) + (joined ? " cut, the next appended" : " cut"),
                   log.substr(begin, end - begin)))
                return;
        }
    }
}
