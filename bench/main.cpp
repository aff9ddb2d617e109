// ulk-bench: measures the figures of the benchmark table in one run and
// prints the table. Every timing stands beside a floor measured in the same
// run, because absolute times on a shared machine drift; the ratio is what
// carries from one run to the next.
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/figures.h"
#include "bench/staging.h"

namespace {

constexpr double kWaitTimeout = 5; // seconds, figure 1
constexpr int kWaitRuns = 7;       // side by side
constexpr int kPaymentRuns = 31;   // figures 2-4, each program
// Read events: 10,000 fills the view to its limit; 100,000 is the flood of
// the figure; 200,000 shows whether what 100,000 costs still grows.
const std::vector<int> kFloods = {10000, 100000, 200000};
constexpr int kFloodRuns = 5;
constexpr int kKernelRepetitions = 9;
// Figures 4e and 6: floods of 0xFF from the terminal.
constexpr std::size_t kPaymentFloodBytes = 100'000'000;
constexpr int kFloodedPaymentRuns = 3;
constexpr double kClickFloodRate = 10e6; // bytes per second
constexpr int kClickRuns = 2;
constexpr std::size_t kReportLogBytes = 100'000'000; // figure 7
constexpr int kReportRuns = 5;
constexpr int kWineRuns = 15; // figures W1-W3, each program

constexpr double kMiB = 1024.0; // KiB per MiB

std::string Fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string OutOf(int k, int n) { return std::to_string(k) + "/" + std::to_string(n); }

std::string Ratio(double value, double floor) { return floor > 0 ? Fmt("%.1f", value / floor) : "-"; }

void Row(const std::string& id, const std::string& what, const std::string& value, const std::string& floor,
         const std::string& ratio, const std::string& target, const std::string& verdict) {
    std::printf("%-3s %-44s %14s %14s %8s  %-26s %s\n", id.c_str(), what.c_str(), value.c_str(), floor.c_str(),
                ratio.c_str(), target.c_str(), verdict.c_str());
}

std::string Verdict(bool measured, bool met, const std::string& problem) {
    if (!problem.empty()) return "NOT MEASURED: " + problem;
    if (!measured) return "NOT MEASURED";
    return met ? "met" : "MISSED";
}

void ReportRows(const ReportFigures& report) {
    const Measured& rt = report.throughput;
    const std::string logSize = Fmt("%.0f MB", report.logBytes / 1e6);
    Row("7a", "ulkprog-report, " + logSize + " log", Fmt("%.0f MB/s", rt.value), Fmt("%.0f MB/s", rt.floor),
        Ratio(rt.floor, rt.value), ">= 200 MB/s", Verdict(rt.runs > 0, rt.value >= 200, rt.problem));
    const Measured& rr = report.peakRssKiB;
    Row("7b", "peak RSS, ulkprog-report, " + logSize + " log", Fmt("%.1f MiB", rr.value / kMiB),
        Fmt("%.1f MiB", rr.floor / kMiB), Ratio(rr.value, rr.floor), "flat: <= 1.1 x a tenth",
        Verdict(rr.runs > 0, rr.floor > 0 && rr.value <= 1.1 * rr.floor, rr.problem));
}

void ReportNote(const ReportFigures& report) {
    std::printf("7: %d runs; 7a floor a read pass over the same file (FNV-1a), ratio floor / report; 7b floor the "
                "report on a tenth of the log.\n",
                report.throughput.runs);
}

} // namespace

int main(int argc, char** argv) {
    const unsigned cores = std::thread::hardware_concurrency();
    // "ulk-bench report": figure 7 alone, for work on the report.
    if (argc == 2 && std::string(argv[1]) == "report") {
        const ReportFigures report = MeasureReport(kReportLogBytes, kReportRuns);
        Row("#", "figure", "ulkprog", "floor", "ratio", "target", "");
        ReportRows(report);
        ReportNote(report);
        return 0;
    }
    // "ulk-bench report-log DIR": only write that figure's log into DIR.
    if (argc == 3 && std::string(argv[1]) == "report-log") {
        const std::string path = WriteReportLog(argv[2], kReportLogBytes);
        if (path.empty()) return 1;
        std::printf("%s\n", path.c_str());
        return 0;
    }
    std::printf("ulkprog benchmarks: %u cores (%ld online). Figures are from one machine, in one run of this "
                "command;\nmedians over repeated runs, each timing beside a floor measured in the same run.\n\n",
                cores, sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);

    const Staging staging = Staging::Create();
    const std::vector<KernelFigure> kernels = MeasureKernels(kKernelRepetitions);
    const Measured waiting = CpuWhileWaiting(staging, kWaitTimeout, kWaitRuns);
    const PaymentRuns pay = MeasurePayments(staging, kPaymentRuns);
    const WindowFlood flood = MeasureWindowFlood(staging, kFloods, kFloodRuns);
    const FloodedPayment floodedPay = MeasureFloodedPayment(staging, kPaymentFloodBytes, kFloodedPaymentRuns);
    const ClickLatency clicks = MeasureClickLatency(staging, kClickFloodRate, kClickRuns);
    const ReportFigures report = MeasureReport(kReportLogBytes, kReportRuns);
    const WineFigures wine = MeasureUnderWine(staging, kWineRuns);
    staging.Remove();

    Row("#", "figure", "ulkprog", "floor", "ratio", "target", "");
    Row("1", Fmt("CPU/wall while waiting, no answer, T = %.0f s", kWaitTimeout), Fmt("%.4f", waiting.value),
        Fmt("%.4f", waiting.floor), Ratio(waiting.value, waiting.floor), "<= 0.002",
        Verdict(waiting.runs > 0, waiting.value <= 0.002, waiting.problem) +
            Fmt(" (an answered run takes %.1f ms CPU in all)", pay.cpuSeconds.value * 1e3));
    const Measured& a = pay.answerToDispatcher;
    Row("2", "final answer written -> datagram received", Fmt("%.3f ms", a.value * 1e3), Fmt("%.3f ms", a.floor * 1e3),
        Ratio(a.value, a.floor), "<= 1 ms median", Verdict(a.runs > 0, a.value <= 1e-3, a.problem));
    const Measured& w = pay.wholePayment;
    Row("3", "whole payment: ulkprog 15 0123456789 (wall)", Fmt("%.2f ms", w.value * 1e3),
        Fmt("%.2f ms", w.floor * 1e3), Ratio(w.value, w.floor), "ratio <= 2.5",
        Verdict(w.runs > 0, w.floor > 0 && w.value / w.floor <= 2.5, w.problem));
    const Measured& r = pay.peakRssKiB;
    Row("4a", "peak RSS, unattended run", Fmt("%.1f MiB", r.value / kMiB), Fmt("%.1f MiB", r.floor / kMiB),
        Ratio(r.value, r.floor), "<= 10 MiB", Verdict(r.runs > 0, r.value <= 10 * kMiB, r.problem));
    // The view keeps its newest 10,000 lines, so a flood of 10,000 fills it.
    // Past that, memory must not follow the flood. The peak moves by a few
    // MiB from run to run with the batching of the view (and a longer flood
    // has more chances to hit a high one), so the test is that doubling
    // 100,000 events to 200,000 adds under 10% of 4c, about 4 MiB: keeping
    // anything like a line per event (each costs well over 100 bytes in the
    // two copies of the view) would add several times that. The resident
    // size at the end of each flood is shown beside it.
    const auto& after = flood.afterKiB;
    const auto& end = flood.endKiB;
    const bool flooded = flood.problem.empty() && after.size() == 3 && end.size() == 3;
    if (!flooded) {
        Row("4b", "peak RSS, window, read-event floods", "-", "-", "-", "", "NOT MEASURED: " + flood.problem);
    } else {
        Row("4b", "peak RSS, window, 10,000 read events", Fmt("%.1f MiB", after[0] / kMiB),
            Fmt("%.1f MiB", flood.beforeKiB / kMiB), Ratio(after[0], flood.beforeKiB), "(floor: before the flood)",
            Fmt("resident at end %.1f MiB", end[0] / kMiB));
        Row("4c", "peak RSS, window, 100,000 read events", Fmt("%.1f MiB", after[1] / kMiB),
            Fmt("%.1f MiB", after[0] / kMiB), Ratio(after[1], after[0]), "(floor: 10,000 events)",
            Fmt("%+.1f MiB; ", (after[1] - after[0]) / kMiB) + Fmt("resident at end %.1f MiB", end[1] / kMiB));
        const double growth = after[2] - after[1];
        Row("4d", "peak RSS, window, 200,000 read events", Fmt("%.1f MiB", after[2] / kMiB),
            Fmt("%.1f MiB", after[1] / kMiB), Ratio(after[2], after[1]), "growth <= 10% of 4c",
            Verdict(true, growth <= 0.10 * after[1], "") + Fmt(" (%+.1f MiB); ", growth / kMiB) +
                Fmt("resident at end %.1f MiB", end[2] / kMiB));
    }
    // A flooded run that lost its approval is a miss whatever its memory.
    const Measured& fr = floodedPay.peakRssKiB;
    const bool kept =
        floodedPay.runs > 0 && floodedPay.confirmed == floodedPay.runs && floodedPay.approved == floodedPay.runs;
    Row("4e", Fmt("peak RSS, unattended, %.0f MB of 0xFF first", floodedPay.floodBytes / 1e6),
        Fmt("%.1f MiB", fr.value / kMiB), Fmt("%.1f MiB", fr.floor / kMiB), Ratio(fr.value, fr.floor),
        "<= 64 MiB, approval kept",
        Verdict(fr.runs > 0, fr.value <= 64 * kMiB && kept, fr.problem) + " (confirmed " +
            OutOf(floodedPay.confirmed, floodedPay.runs) + ", success posted " +
            OutOf(floodedPay.approved, floodedPay.runs) + Fmt("; a run takes %.1f s)", floodedPay.wallSeconds));
    char id[] = "5a";
    for (const KernelFigure& f : kernels) {
        const double mbps = f.seconds > 0 ? f.bytes / f.seconds / 1e6 : 0;
        const double floorMbps = f.floorSeconds > 0 ? f.bytes / f.floorSeconds / 1e6 : 0;
        Row(id, f.name + Fmt(", %.0f KiB", f.bytes / 1024), Fmt("%.0f MB/s", mbps), Fmt("%.0f MB/s", floorMbps),
            Ratio(f.seconds, f.floorSeconds), "(none; bytes/s)", "");
        ++id[1];
    }
    // A click still waiting when the run gave up counts with its wait so far,
    // so with unhandled clicks the latencies are lower bounds. A window that
    // keeps answering clicks by reading less than the flood offers has not
    // met the figure either: the flood it answered under was a smaller one.
    const std::string rate = Fmt("%.0f MB/s", clicks.bytesPerSecond / 1e6);
    const std::string waited = clicks.unhandled > 0 ? ">= " : "";
    const bool tookFlood = clicks.achievedBytesPerSecond >= 0.9 * clicks.bytesPerSecond;
    Row("6a", "window click -> handler, " + rate + " flood", waited + Fmt("%.1f ms", clicks.medianMs),
        Fmt("%.1f ms", clicks.floorMedianMs), Ratio(clicks.medianMs, clicks.floorMedianMs), "<= 100 ms median",
        Verdict(clicks.runs > 0, clicks.medianMs <= 100 && clicks.unhandled == 0 && tookFlood, clicks.problem) +
            " (unhandled " + OutOf(clicks.unhandled, clicks.clicks) +
            Fmt("; the window took %.1f MB/s)", clicks.achievedBytesPerSecond / 1e6));
    Row("6b", "window click -> handler, " + rate + " flood, max", waited + Fmt("%.1f ms", clicks.maxMs),
        Fmt("%.1f ms", clicks.floorMaxMs), Ratio(clicks.maxMs, clicks.floorMaxMs), "(none; see 6a)", "");
    ReportRows(report);
    // Wine is not Windows: these say what the Windows build costs where it
    // can be run here, beside floors built and run the same way.
    auto underWine = [](const Measured& m, bool met) {
        return Verdict(m.runs > 0, met, m.problem) + (m.problem.empty() ? " (Wine, not Windows)" : "");
    };
    const Measured& ww = wine.wholePayment;
    Row("W1", "whole payment under Wine: ulkprog.exe (wall)", Fmt("%.2f ms", ww.value * 1e3),
        Fmt("%.2f ms", ww.floor * 1e3), Ratio(ww.value, ww.floor), "ratio <= 3",
        underWine(ww, ww.floor > 0 && ww.value / ww.floor <= 3) +
            (ww.runs > 0 ? " (confirmed " + OutOf(wine.confirmed, wine.payments) + ", success posted " +
                               OutOf(wine.approved, wine.payments) + ")"
                         : ""));
    const Measured& ws = wine.startup;
    Row("W2", "start-up under Wine: ulkprog.exe --version", Fmt("%.2f ms", ws.value * 1e3),
        Fmt("%.2f ms", ws.floor * 1e3), Ratio(ws.value, ws.floor), "ratio <= 1.5",
        underWine(ws, ws.floor > 0 && ws.value / ws.floor <= 1.5) +
            (ws.runs > 0 ? Fmt(" (peak working set %.1f MiB, ", wine.startupPeakKiB.value / kMiB) +
                               Fmt("the empty program's %.1f MiB)", wine.startupPeakKiB.floor / kMiB)
                         : ""));
    const Measured& wp = wine.peakWorkingSetKiB;
    Row("W3", "peak working set under Wine, payment run", Fmt("%.1f MiB", wp.value / kMiB),
        Fmt("%.1f MiB", wp.floor / kMiB), Ratio(wp.value, wp.floor), "ratio <= 1.5",
        underWine(wp, wp.floor > 0 && wp.value / wp.floor <= 1.5));
    // Reported, no target: what installing takes, beside starting Wine.
    const Measured& wi = wine.msiInstall;
    Row("W4", "installer under Wine: msiexec /i /qn (wall)", Fmt("%.0f ms", wi.value * 1e3),
        Fmt("%.0f ms", wi.floor * 1e3), Ratio(wi.value, wi.floor), "(none; reported)",
        wi.runs > 0 ? "measured (Wine, not Windows)" : "NOT MEASURED: " + wi.problem);
    const Measured& wu = wine.msiUninstall;
    Row("W5", "uninstall under Wine: msiexec /x /qn (wall)", Fmt("%.0f ms", wu.value * 1e3),
        Fmt("%.0f ms", wu.floor * 1e3), Ratio(wu.value, wu.floor), "(none; reported)",
        wu.runs > 0 ? "measured (Wine, not Windows)" : "NOT MEASURED: " + wu.problem);
    std::printf("\nruns: 1: %d side by side per program, started 150 ms apart; 2-4a: %d per program, alternating; "
                "4b-4d: %d each; 5: median of "
                "%d repetitions.\nFloors: 1-4a the plain-socket floor program (bench/floor_payment.cpp); 4b the "
                "window before the flood; 4c/4d the window after the next smaller flood;\n5 one serial pass over the "
                "same bytes "
                "(FNV-1a). Ratios: ulkprog / floor (5: time / floor time).\n",
                waiting.runs, pay.wholePayment.runs, flood.runs, kKernelRepetitions);
    std::printf(
        "4e: %d flooded runs, alternating with the floor, the same run without the flood (T = 120 s; the terminal "
        "gives up a flood after 60 s).\n6: %d runs each of 30 clicks 100 ms apart, with and without the flood "
        "(256 KiB writes), alternating; all clicks pooled; met needs 90%% of the flood taken.\n",
        floodedPay.runs, clicks.runs);
    ReportNote(report);
    std::printf(
        "W: the Windows build under Wine, %d runs per program, alternating, each started with CreateProcessW by "
        "a probe inside Wine\n(bench/process_probe_win32.cpp) that owns the dispatcher's window; W1 "
        "ulkprog.exe 15 0123456789 and W3 floor the Winsock floor program\n(bench/floor_payment_win32.cpp); "
        "W2 floor an empty program; W3 the peak working set, sampled every millisecond while the run lasts.\n"
        "W4/W5: %d install and uninstall cycles of the installer (made from the same programs), each msiexec "
        "started from Linux\nthrough cmake/wine-run; floor the empty program started the same way.\n",
        wine.wholePayment.runs, wine.msiInstall.runs);
    return 0;
}
