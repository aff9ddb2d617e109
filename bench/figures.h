// The figures of the benchmark table, each measured beside its floor in the
// same run. A figure that could not be measured says why in `problem`.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct Staging; // bench/staging.h

struct Measured {
    double value = 0; // median
    double floor = 0; // median of the floor
    int runs = 0;
    std::string problem; // empty when measured
};

// 1: CPU seconds / wall seconds of an unattended payment the terminal never
// answers, with the given time-out.
Measured CpuWhileWaiting(const Staging& staging, double timeoutSeconds, int runs);

struct PaymentRuns {
    Measured answerToDispatcher; // 2: seconds
    Measured wholePayment;       // 3: seconds
    Measured peakRssKiB;         // 4: unattended run
    Measured cpuSeconds;         // CPU of a whole answered run: what figure 1 pays besides waiting
};
PaymentRuns MeasurePayments(const Staging& staging, int runs);

struct WindowFlood {
    std::vector<int> events;      // flood sizes, each run in a fresh process
    std::vector<double> afterKiB; // median peak resident size after each flood
    std::vector<double> endKiB;   // median resident size at the end of each flood
    double beforeKiB = 0;         // median peak before any flood
    int runs = 0;
    std::string problem;
};
WindowFlood MeasureWindowFlood(const Staging& staging, const std::vector<int>& events, int runs);

// 4e: the unattended run while the terminal floods `floodBytes` of 0xFF
// before its answers; the floor is the same run without the flood.
struct FloodedPayment {
    Measured peakRssKiB;
    std::size_t floodBytes = 0;
    int runs = 0;            // flooded runs started
    int confirmed = 0;       // ... whose approval the terminal saw confirmed
    int approved = 0;        // ... that posted success (1, 0)
    int floodsAbandoned = 0; // ... where the client stopped taking the flood
    double wallSeconds = 0;  // median length of a flooded run
};
FloodedPayment MeasureFloodedPayment(const Staging& staging, std::size_t floodBytes, int runs);

// 6: the window's click-to-handler latency during a flood of 0xFF at
// `bytesPerSecond`; the floor is the same clicks without a flood.
struct ClickLatency {
    double medianMs = 0, maxMs = 0;           // all clicks of the flooded runs
    double floorMedianMs = 0, floorMaxMs = 0; // all clicks of the runs without
    double bytesPerSecond = 0;                // the flood's rate
    double achievedBytesPerSecond = 0;        // what the window let through
    int clicks = 0, unhandled = 0;            // flooded runs; an unhandled click counts with its wait so far
    int runs = 0;
    std::string problem;
};
ClickLatency MeasureClickLatency(const Staging& staging, double bytesPerSecond, int runs);

struct KernelFigure {
    std::string name;
    double bytes = 0;        // per iteration
    double seconds = 0;      // median per iteration
    double floorSeconds = 0; // the floor on the same bytes, median
};
std::vector<KernelFigure> MeasureKernels(int repetitions);

// 7: ulkprog-report on a generated log of logBytes: MB/s beside a read pass
// over the same file; peak RSS beside its run on a tenth of the log.
struct ReportFigures {
    Measured throughput; // MB/s
    Measured peakRssKiB;
    double logBytes = 0;
};
ReportFigures MeasureReport(std::size_t logBytes, int runs);
// The generated log of figure 7, of at least `logBytes`, written into `dir`
// (to compare the report's output before and after a change); its path,
// empty on failure.
std::string WriteReportLog(const std::string& dir, std::size_t logBytes);

// W: the Windows programs of a Windows build tree under Wine, each started by
// a probe (CreateProcessW) against the loopback terminal, alternating with
// its floor. Not measured without a Windows build.
struct WineFigures {
    Measured wholePayment;      // seconds: ulkprog.exe 15 0123456789 beside the Winsock floor
    Measured startup;           // seconds: ulkprog.exe --version beside an empty program
    Measured peakWorkingSetKiB; // the payment runs beside the floor's
    Measured startupPeakKiB;    // ulkprog.exe --version beside the empty program
    Measured msiInstall;        // seconds: msiexec /i the installer /qn beside an empty program, both from Linux
    Measured msiUninstall;      // seconds: msiexec /x the installer /qn, the same floor
    int payments = 0;           // payment runs of both programs, warm-up included
    int confirmed = 0;          // ... whose approval the terminal saw confirmed
    int approved = 0;           // ... that posted success (1, 0) to the probe's window
};
WineFigures MeasureUnderWine(const Staging& staging, int runs);
