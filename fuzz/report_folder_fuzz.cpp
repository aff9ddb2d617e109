// The whole report on an arbitrary record: the bytes are several files,
// each "<selector><bytes>" and parted by "\0FILE\0", written into a working
// directory and a per-user folder as the program names them (the day's
// files of two days, fallback files of a few moments), then read as one
// record in each of the three formats. The selector picks the folder (bit
// 0), the kind and day (bits 1-2) and the fallback's second (bits 3-5); two
// files of one name are one file. Cut lines, interleaved writers, runs that
// name themselves and runs continued in another place come from the seeds.
//
// Properties:
// - nothing crashes, and nothing is reported as unreadable (exit 0 or 1);
// - every CSV row has every field, and its outcome is one of the words;
// - an undo is offered only for a row in doubt whose run did not tell the
//   till success or could not deliver it, and a row in doubt without one
//   says why;
// - the same record gives the same report twice.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/report/report_run.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSeparator("\0FILE\0", 6);
constexpr int kMaxFiles = 8;

void Require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property does not hold: %s\n", property);
        std::abort();
    }
}

std::string FileName(unsigned char selector) {
    switch ((selector >> 1) & 3) {
    case 0: return "Komunikace20261218.log";
    case 1: return "Komunikace20261219.log";
    case 2: return "Komunikace2026121809050" + std::to_string((selector >> 3) & 7) + "000.log";
    default: return "Komunikace2026121809050" + std::to_string((selector >> 3) & 7) + "000-1.log";
    }
}

std::string Take(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, n);
    std::fclose(f);
    return s;
}

// The report over the record in one format, with its exit status.
std::pair<int, std::string> Report(const fs::path& root, ReportFormat format) {
    ReportOptions options;
    options.format = format;
    options.inputs = {(root / "work").string()};
    options.userFolderPath = (root / "user").string();
    options.timeout = 20;
    options.undoProgram = "ulkprog";
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::fopen("/dev/null", "w");
    if (!out || !err) std::abort();
    const int status = RunReport(options, out, err);
    std::fclose(err);
    return {status, Take(out)};
}

std::vector<std::string> CsvCells(std::string_view row) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t k = 0; k < row.size(); ++k) {
        const char c = row[k];
        if (quoted && c == '"' && k + 1 < row.size() && row[k + 1] == '"') {
            cells.back() += '"';
            ++k;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

void CheckCsv(const std::string& csv) {
    static const std::set<std::string> kOutcomes = {
        "approved",  "declined",      "not-sent",    "no-final-answer", "approved-not-confirmed",
        "ambiguous", "not-read-back", "not-as-told", "reversed"};
    std::size_t at = csv.find("\r\n");
    Require(at != std::string::npos, "a header row");
    for (std::size_t next; (next = csv.find("\r\n", at + 2)) != std::string::npos; at = next) {
        const auto cells = CsvCells(std::string_view(csv).substr(at + 2, next - at - 2));
        Require(cells.size() == 16, "every row has every field");
        const std::string &outcome = cells[9], &doubt = cells[10], &undo = cells[11], &told = cells[14],
                          &noUndo = cells[15];
        Require(kOutcomes.count(outcome) == 1, "the outcome is one of the words");
        const bool inDoubt = !doubt.empty();
        if (!undo.empty()) {
            Require(inDoubt, "an undo only for a row in doubt");
            Require(told == "failure" || told == "not delivered", "an undo only where the till was not told success");
            Require(undo.rfind("ulkprog --reverse ", 0) == 0, "the undo names the program");
            Require(noUndo.empty(), "an undo offered has no reason against it");
        } else {
            Require(!inDoubt || !noUndo.empty(), "a row in doubt without an undo says why");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    char pattern[] = "/tmp/ulk-report-folder-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) return 0;
    const fs::path root = pattern;
    fs::create_directories(root / "work");
    fs::create_directories(root / "user");
    fs::permissions(root / "user", fs::perms::owner_all, fs::perm_options::replace);
    // The working directory always has its day's file, as a till's does.
    std::ofstream(root / "work" / FileName(0), std::ios::binary | std::ios::app);
    int files = 0;
    for (std::size_t from = 0; from < input.size() && files < kMaxFiles; ++files) {
        std::size_t end = input.find(kSeparator, from);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view file = input.substr(from, end - from);
        from = end + kSeparator.size();
        if (file.empty()) continue;
        const auto selector = static_cast<unsigned char>(file.front());
        std::ofstream(root / ((selector & 1) ? "user" : "work") / FileName(selector), std::ios::binary | std::ios::app)
            << file.substr(1);
    }

    const auto csv = Report(root, ReportFormat::Csv);
    Require(csv.first == kExitNothingInDoubt || csv.first == kExitSomethingInDoubt, "the record is read");
    CheckCsv(csv.second);
    Require(Report(root, ReportFormat::Csv) == csv, "the same record gives the same report");
    const auto table = Report(root, ReportFormat::Table);
    const auto json = Report(root, ReportFormat::Json);
    Require(table.first == csv.first && json.first == csv.first, "every format says the same");
    fs::remove_all(root);
    return 0;
}
