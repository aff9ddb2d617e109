// Figure 7: ulkprog-report on a generated log of 100 MB. Its throughput
// stands beside a plain read pass over the same file (FNV-1a over every
// byte, in the same read size), and its peak memory beside its own run on a
// tenth of the log: a reader that streams stays flat.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/figures.h"
#include "bench/process_run.h"
#include "bench/stats.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const char* const kReportPath = ULK_BENCH_REPORT;
constexpr std::size_t kReadBytes = 256 * 1024;

// A day of a busy till, over and over: unattended payments in their runs
// (approved with confirmation, declined, unanswered), then a refund and a
// reversal from the operator window.
std::string Block() {
    const std::string request = "client> <STX>B001        261218090507000000167673<FS>B1500<FS>T00<FS>S0123456789<ETX>";
    const std::string ack = "server> <STX>B001TERM000126121809050700000000A5A5<ETX>";
    const std::string approved = "server> <STX>B001TERM0001261218090507000000101234<FS>R000<FS>F123456<ETX>";
    const std::string declined = "server> <STX>B001TERM000126121809050700000005ABCD<FS>R051<ETX>";
    const std::string confirm = "client> <STX>B001TERM000126121809050700000000A5A5<ETX>";
    const std::string refund = "client> <STX>B001        26121809050700000009ABCD<FS>B250<FS>T04<ETX>";
    const std::string reversal = "client> <STX>B001        261218090507000000120000<FS>B1500<FS>F123456<FS>T10<ETX>";
    // A reversal's approval names a code of its own.
    const std::string reversalApproved = "server> <STX>B001TERM0001261218090507000000101234<FS>R000<FS>F900001<ETX>";
    // Each run's line as the program writes it, with the run's own id, and
    // every line naming its run (and the terminal, on the lines about it).
    int runs = 0;
    std::string tag, terminalTag;
    auto run = [&] {
        char id[48];
        std::snprintf(id, sizeof id, "%d@20261218090507%03d", 4242 + runs, runs);
        tag = "[" + std::string(id) + "] ";
        terminalTag = "[" + std::string(id) + " 127.0.0.1:2050] ";
        char line[96];
        std::snprintf(line, sizeof line, "run> pid %d started 20261218090507%03d args 2: \"15\" \"0123456789\"",
                      4242 + runs, runs);
        ++runs;
        return std::string(line);
    };
    const std::string windowLine = "run> pid 4000 started 20261218090000000 window";
    const std::string windowTag = "[4000@20261218090000000] ";
    const std::string windowTerminalTag = "[4000@20261218090000000 127.0.0.1:2050] ";
    const std::string success =
        "result> success (1, 0) exit 0, delivered: datagram taken by socket \"/run/user/1000/x\"";
    const std::string failure =
        "result> failure (0, 1) exit 1, delivered: datagram taken by socket \"/run/user/1000/x\"";
    const std::string unknown =
        "result> failure (0, 1) exit 2, delivered: datagram taken by socket \"/run/user/1000/x\"";
    std::string block;
    int second = 0;
    bool window = false;
    auto line = [&](const std::string& text) {
        char time[32];
        std::snprintf(time, sizeof time, "%d:%02d:%02d ", 9 + second / 3600, second / 60 % 60, second % 60);
        const bool aboutTerminal = text.starts_with("client> ") || text.starts_with("server> ");
        block += time +
                 (window ? (aboutTerminal ? windowTerminalTag : windowTag) : (aboutTerminal ? terminalTag : tag)) +
                 text + "\r\n";
        ++second;
    };
    window = true;
    line(windowLine);
    for (int k = 0; k < 20; ++k) {
        window = false;
        for (const auto& l : {run(), request, ack, approved, confirm, success}) line(l);
        for (const auto& l : {run(), request, ack, declined, failure}) line(l);
        for (const auto& l : {run(), request, ack, unknown}) line(l);
        window = true;
        for (const auto& l : {refund, ack, approved, confirm}) line(l);
        for (const auto& l : {reversal, ack, reversalApproved, confirm}) line(l);
    }
    return block;
}

// A log of at least `bytes` in a directory of its own; its path, empty on failure.
std::string WriteLog(const std::string& dir, std::size_t bytes) {
    fs::create_directories(dir);
    const std::string path = dir + "/Komunikace20261218.log";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    const std::string block = Block();
    bool ok = true;
    for (std::size_t written = 0; ok && written < bytes; written += block.size())
        ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
    ok = std::fclose(f) == 0 && ok;
    return ok ? path : "";
}

// The floor: read the file once and touch every byte.
double ReadPassSeconds(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::vector<char> buffer(kReadBytes);
    std::uint32_t h = 2166136261u;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
        for (ssize_t k = 0; k < n; ++k) h = (h ^ static_cast<unsigned char>(buffer[k])) * 16777619u;
    }
    ::close(fd);
    static volatile std::uint32_t sink;
    sink = h;
    (void)sink;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

ProcessResult RunReport(const std::string& dir) {
    ProcessSpec launch;
    launch.argv = {kReportPath, "--no-user-folder", dir};
    launch.quietStderr = true;
    return RunToEnd(launch, 120s);
}

} // namespace

std::string WriteReportLog(const std::string& dir, std::size_t logBytes) { return WriteLog(dir, logBytes); }

ReportFigures MeasureReport(std::size_t logBytes, int runs) {
    ReportFigures f;
    const std::string root = (fs::temp_directory_path() / ("ulk-bench-report-" + std::to_string(::getpid()))).string();
    const std::string big = WriteLog(root + "/big", logBytes);
    const std::string small = WriteLog(root + "/small", logBytes / 10);
    if (big.empty() || small.empty()) {
        f.throughput.problem = f.peakRssKiB.problem = "cannot write the generated log in " + root;
        fs::remove_all(root);
        return f;
    }
    f.logBytes = static_cast<double>(fs::file_size(big));

    std::vector<double> rates, floorRates, bigRss, smallRss;
    for (int i = 0; i < runs; ++i) {
        const ProcessResult r = RunReport(root + "/big");
        // Exit status 1: the generated day has unanswered payments in it.
        if (!r.exited || r.exitCode != 1 || r.wallSeconds <= 0) {
            f.throughput.problem = f.peakRssKiB.problem = "ulkprog-report failed on the generated log";
            break;
        }
        rates.push_back(f.logBytes / r.wallSeconds / 1e6);
        bigRss.push_back(static_cast<double>(r.maxRssKiB));
        if (const double s = ReadPassSeconds(big); s > 0) floorRates.push_back(f.logBytes / s / 1e6);
        const ProcessResult tenth = RunReport(root + "/small");
        if (tenth.exited) smallRss.push_back(static_cast<double>(tenth.maxRssKiB));
    }
    fs::remove_all(root);
    if (!f.throughput.problem.empty()) return f;
    f.throughput = {Median(rates), Median(floorRates), static_cast<int>(rates.size()), ""};
    f.peakRssKiB = {Median(bigRss), Median(smallRss), static_cast<int>(bigRss.size()), ""};
    return f;
}
