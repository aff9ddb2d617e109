// The W figures: the programs of a Windows build tree run under Wine, in the
// tree's own prefix, against the loopback terminal on 127.0.0.1. Inside Wine
// a probe (bench/process_probe_win32.cpp) starts each program the way the
// dispatcher would and reports its wall time and peak working set, so the
// cost of starting Wine itself from Linux stays out of the figures; it also
// owns the window the payment result is posted to.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "bench/loopback_terminal.h"
#include "bench/process_run.h"
#include "bench/staging.h"
#include "bench/stats.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

const std::string kWinDir = ULK_BENCH_WIN_DIR;
const char* const kWineRun = ULK_BENCH_WINE_RUN;

// The first program in a fresh prefix makes the prefix (tens of seconds).
constexpr auto kWineUpLimit = 180s;
// The probe gives each run 20 s at most, and a second for its message.
constexpr auto kPerRunLimit = 25s;
constexpr auto kOutputLimit = 10s;
// Install-and-uninstall cycles of the installer, after one warm-up cycle.
constexpr int kInstallerRuns = 5;

// Wine sees the whole Linux file system as drive Z:.
std::string DosPath(const std::string& unixPath) {
    std::string p = "Z:" + unixPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

std::string WinePrefix() { return kWinDir + "/wine-prefix"; }

// Wine's server and system processes inherit what their first process has
// open: ours get /dev/null only, so none of them keeps a pipe of our caller.
ProcessSpec UnderWine(const Staging& staging, std::vector<std::string> argv) {
    ProcessSpec launch;
    argv.insert(argv.begin(), kWineRun);
    launch.argv = std::move(argv);
    launch.workDir = staging.workDir;
    launch.env = {{"WINEPREFIX", WinePrefix()}, {"LC_ALL", "C.UTF-8"}};
    launch.quietStderr = true;
    return launch;
}

// Ends the prefix's server and every process of the prefix, and waits for
// them.
void StopWineServer() {
    for (const char* option : {"-k", "-w"}) {
        ProcessSpec stop;
        stop.argv = {"/usr/bin/env", "wineserver", option};
        stop.env = {{"WINEPREFIX", WinePrefix()}};
        stop.quietStderr = true;
        RunToEnd(stop, 10s);
    }
}

struct ProbeRun {
    int round = 0;
    char which = 0; // 'A' or 'B'
    std::string exit;
    double wallSeconds = 0;
    double peakKiB = 0;
    bool posted = false;
    unsigned long long wParam = 0;
    long long lParam = 0;
};

std::optional<ProbeRun> ParseRun(const std::string& line) {
    std::istringstream in(line);
    ProbeRun r;
    std::string run, exitWord, wallWord, peakWord, messageWord, w;
    double wallUs = 0;
    in >> run >> r.round >> r.which >> exitWord >> r.exit >> wallWord >> wallUs >> peakWord >> r.peakKiB >>
        messageWord >> w;
    if (!in || run != "run" || exitWord != "exit" || wallWord != "wall_us" || peakWord != "peak_kib" ||
        messageWord != "message")
        return std::nullopt;
    r.wallSeconds = wallUs / 1e6;
    if (w != "none") {
        r.posted = true;
        r.wParam = std::stoull(w);
        if (!(in >> r.lParam)) return std::nullopt;
    }
    return r;
}

// Every run of a probe of `rounds` alternating rounds, the warm-up round
// (-1) included; nothing when the probe did not finish.
std::optional<std::vector<ProbeRun>> Probe(const Staging& staging, const std::string& name, int rounds,
                                           bool wantMessage, const std::vector<std::string>& a,
                                           const std::vector<std::string>& b) {
    const std::string outFile = staging.root + "/" + name + ".runs";
    std::vector<std::string> argv = {kWinDir + "/bench/ulk-bench-probe.exe", DosPath(outFile), std::to_string(rounds),
                                     wantMessage ? "message" : "none"};
    argv.insert(argv.end(), a.begin(), a.end());
    argv.push_back("--");
    argv.insert(argv.end(), b.begin(), b.end());
    const ProcessResult r = RunToEnd(UnderWine(staging, argv), kPerRunLimit * (2 * (rounds + 1)));
    if (!r.exited || r.exitCode != 0) return std::nullopt;
    // The file is read once its last line is there.
    std::vector<ProbeRun> runs;
    const auto deadline = std::chrono::steady_clock::now() + kOutputLimit;
    for (;;) {
        runs.clear();
        std::ifstream in(outFile);
        std::string line;
        bool whole = false;
        while (std::getline(in, line)) {
            if (line == "end")
                whole = true;
            else if (auto run = ParseRun(line))
                runs.push_back(*run);
        }
        if (whole) break;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(50ms);
    }
    if (runs.size() != static_cast<std::size_t>(2 * (rounds + 1))) return std::nullopt;
    return runs;
}

void Fill(Measured& m, const std::vector<double>& value, const std::vector<double>& floor, const std::string& problem) {
    m.value = Median(value);
    m.floor = Median(floor);
    m.runs = static_cast<int>(value.size());
    m.problem = problem;
}

void SetProblem(WineFigures& w, const std::string& problem) {
    for (Measured* m :
         {&w.wholePayment, &w.startup, &w.peakWorkingSetKiB, &w.startupPeakKiB, &w.msiInstall, &w.msiUninstall})
        if (m->problem.empty()) m->problem = problem;
}

// The installer (scripts/bench makes it from the tree's programs) installed
// and uninstalled `runs` times after a warm-up cycle, in the tree's prefix,
// each msiexec started from Linux like the empty program it alternates with:
// what an installation costs beyond starting a Wine process.
void MeasureInstaller(const Staging& staging, const std::string& emptyExe, int runs, WineFigures& out) {
    const std::string msi = ULK_BENCH_MSI;
    if (msi.empty() || !fs::exists(msi)) {
        out.msiInstall.problem = out.msiUninstall.problem = "no installer (wixl missing or make-msi failed)";
        return;
    }
    const fs::path installed = fs::path(WinePrefix()) / "drive_c" / "Program Files" / "ulkprog" / "ulkprog.exe";
    constexpr auto kInstallLimit = 120s;
    std::vector<double> install, uninstall, floor;
    for (int round = -1; round < runs; ++round) {
        const ProcessResult in = RunToEnd(UnderWine(staging, {"msiexec", "/i", DosPath(msi), "/qn"}), kInstallLimit);
        if (!in.exited || in.exitCode != 0 || !fs::exists(installed)) {
            out.msiInstall.problem = out.msiUninstall.problem = "msiexec /i failed or installed no ulkprog.exe";
            break;
        }
        const ProcessResult x = RunToEnd(UnderWine(staging, {"msiexec", "/x", DosPath(msi), "/qn"}), kInstallLimit);
        if (!x.exited || x.exitCode != 0 || fs::exists(installed)) {
            out.msiInstall.problem = out.msiUninstall.problem = "msiexec /x failed or left ulkprog.exe";
            break;
        }
        const ProcessResult empty = RunToEnd(UnderWine(staging, {emptyExe}), kPerRunLimit);
        if (!empty.exited || empty.exitCode != 0) {
            out.msiInstall.problem = out.msiUninstall.problem = "the empty program failed";
            break;
        }
        if (round < 0) continue;
        install.push_back(in.wallSeconds);
        uninstall.push_back(x.wallSeconds);
        floor.push_back(empty.wallSeconds);
    }
    const std::string problem = out.msiInstall.problem;
    Fill(out.msiInstall, install, floor, problem);
    Fill(out.msiUninstall, uninstall, floor, problem);
}

} // namespace

WineFigures MeasureUnderWine(const Staging& staging, int runs) {
    WineFigures out;
    const std::string ulkprogExe = kWinDir + "/app/ulkprog.exe";
    const std::string floorExe = kWinDir + "/bench/ulk-bench-floor-win.exe";
    const std::string emptyExe = kWinDir + "/bench/ulk-bench-empty-win.exe";
    if (kWinDir.empty()) {
        SetProblem(out, "no Windows build");
        return out;
    }
    for (const std::string& p : {ulkprogExe, floorExe, emptyExe, kWinDir + "/bench/ulk-bench-probe.exe"}) {
        if (!fs::exists(p)) {
            SetProblem(out, "no Windows build (" + p + " is missing)");
            return out;
        }
    }
    // Brings the prefix and Wine's server up before anything is timed. In a
    // new prefix the desktop process started before cmake/wine-run chose the
    // null display driver, and the first window of the prefix (the probe's)
    // would fail on it: the server is restarted once the prefix is there.
    const ProcessResult up = RunToEnd(UnderWine(staging, {emptyExe}), kWineUpLimit);
    StopWineServer();
    const ProcessResult again = RunToEnd(UnderWine(staging, {emptyExe}), kWineUpLimit);
    if (!up.exited || up.exitCode != 0 || !again.exited || again.exitCode != 0) {
        SetProblem(out, "Wine did not run an empty program");
        return out;
    }

    LoopbackTerminal terminal;
    if (terminal.Port() == 0) {
        SetProblem(out, "no loopback terminal");
        return out;
    }
    const std::string ulkprog = DosPath(staging.WithSettings(ulkprogExe, "ulkprog.exe", terminal.Port(), 5, "winpay"));
    const std::string floor = DosPath(staging.CopyProgram(floorExe, "ulk-bench-floor-win.exe", "winfloor"));
    const std::string empty = DosPath(staging.CopyProgram(emptyExe, "ulk-bench-empty-win.exe", "winempty"));

    const auto pay = Probe(staging, "winpay", runs, true, {ulkprog, "15", "0123456789"},
                           {floor, std::to_string(terminal.Port()), "5"});
    if (!pay) {
        SetProblem(out, "the probe did not finish the payment runs");
    } else {
        std::string problem;
        std::vector<double> wall[2], peak[2];
        for (const ProbeRun& r : *pay) {
            ++out.payments;
            const bool approved = r.exit == "0" && r.posted && r.wParam == 1 && r.lParam == 0;
            if (approved) ++out.approved;
            const auto served = terminal.Take(3000ms);
            const bool confirmed = served && served->confirmed;
            if (confirmed) ++out.confirmed;
            if (!approved || !confirmed) {
                problem =
                    std::string(r.which == 'A' ? "ulkprog.exe" : "the floor") + " did not complete an approved payment";
                continue;
            }
            if (r.round < 0) continue;
            const int which = r.which == 'A' ? 0 : 1;
            wall[which].push_back(r.wallSeconds);
            peak[which].push_back(r.peakKiB);
        }
        Fill(out.wholePayment, wall[0], wall[1], problem);
        Fill(out.peakWorkingSetKiB, peak[0], peak[1], problem);
    }

    const auto start = Probe(staging, "winstart", runs, false, {ulkprog, "--version"}, {empty});
    if (!start) {
        out.startup.problem = out.startupPeakKiB.problem = "the probe did not finish the start-up runs";
    } else {
        std::string problem;
        std::vector<double> wall[2], peak[2];
        for (const ProbeRun& r : *start) {
            if (r.exit != "0") {
                problem = std::string(r.which == 'A' ? "ulkprog.exe --version" : "the empty program") + " failed";
                continue;
            }
            if (r.round < 0) continue;
            const int which = r.which == 'A' ? 0 : 1;
            wall[which].push_back(r.wallSeconds);
            peak[which].push_back(r.peakKiB);
        }
        Fill(out.startup, wall[0], wall[1], problem);
        Fill(out.startupPeakKiB, peak[0], peak[1], problem);
    }

    MeasureInstaller(staging, emptyExe, kInstallerRuns, out);

    // Wine's server would linger for minutes after the last program.
    StopWineServer();
    return out;
}
