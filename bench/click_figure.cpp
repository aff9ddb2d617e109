// Figure 6: the operator window's click-to-handler latency during a flood of
// 0xFF, each run in a fresh process, beside the same clicks without a flood,
// alternating. The latencies of all runs of a kind are pooled.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/process_run.h"
#include "bench/staging.h"
#include "bench/stats.h"

using namespace std::chrono_literals;

namespace {

struct ClickRun {
    bool ok = false;
    int clicks = 0, handled = 0;
    double floodBytes = 0, floodSeconds = 0;
    std::vector<double> latencyMs;
};

// Runs the click program once as a child and reads its figures from one line of output; a rate of
// 0 asks for the run without a flood. On a missing line, a late or failed exit or a line that does
// not parse, ok stays false.
ClickRun Clicks(const Staging& staging, double bytesPerSecond) {
    ProcessSpec launch;
    launch.argv = {kClickBenchPath, std::to_string(static_cast<long long>(bytesPerSecond))};
    launch.workDir = staging.workDir;
    launch.env = {{"QT_QPA_PLATFORM", "offscreen"}};
    launch.captureStdout = true;
    launch.quietStderr = true; // the offscreen platform's notices
    ChildRun child(launch);
    ClickRun run;
    const auto line = child.WaitForLine("latencies_ms", 60000ms);
    const ProcessResult r = child.Wait(5000ms);
    int used = 0;
    // %n stores how far the scan got and is not counted in the result, hence 4. If the text after
    // the fourth number differs, used stays 0, strtod finds no number at "clicks" and the count
    // check below leaves ok false.
    if (!line || !r.exited || r.exitCode != 0 ||
        std::sscanf(line->c_str(), "clicks %d handled %d flood_bytes %lf flood_seconds %lf latencies_ms%n", &run.clicks,
                    &run.handled, &run.floodBytes, &run.floodSeconds, &used) != 4) {
        return run;
    }
    const char* p = line->c_str() + used;
    // strtod leaves end at p when no number follows, which ends the list.
    for (char* end = nullptr;; p = end) {
        const double v = std::strtod(p, &end);
        if (end == p) break;
        run.latencyMs.push_back(v);
    }
    // Each click must have its latency: 40 clicks with 39 values do not count.
    run.ok = run.clicks > 0 && static_cast<int>(run.latencyMs.size()) == run.clicks;
    return run;
}

} // namespace

ClickLatency MeasureClickLatency(const Staging& staging, double bytesPerSecond, int runs) {
    ClickLatency out;
    out.bytesPerSecond = bytesPerSecond;
    std::vector<double> flooded, quiet;
    double floodBytes = 0, floodSeconds = 0;
    for (int i = 0; i < runs; ++i) {
        for (const bool flood : {true, false}) {
            const ClickRun run = Clicks(staging, flood ? bytesPerSecond : 0);
            if (!run.ok) {
                // The failed run adds nothing to the pools, while the remaining runs still go on.
                out.problem = "a click run did not complete";
                continue;
            }
            std::vector<double>& pool = flood ? flooded : quiet;
            pool.insert(pool.end(), run.latencyMs.begin(), run.latencyMs.end());
            // Counts and rate come from flooded runs only; a quiet run gives just its latencies,
            // and an unhandled click there is a problem, not a figure.
            if (flood) {
                out.clicks += run.clicks;
                out.unhandled += run.clicks - run.handled;
                floodBytes += run.floodBytes;
                floodSeconds += run.floodSeconds;
                ++out.runs;
            } else if (run.handled != run.clicks) {
                out.problem = "clicks without a flood went unhandled";
            }
        }
    }
    out.medianMs = Median(flooded);
    out.floorMedianMs = Median(quiet);
    // max_element of an empty pool returns end(), which must not be dereferenced.
    out.maxMs = flooded.empty() ? 0 : *std::max_element(flooded.begin(), flooded.end());
    out.floorMaxMs = quiet.empty() ? 0 : *std::max_element(quiet.begin(), quiet.end());
    // Total bytes over total time, so longer runs weigh more: 1000 bytes in 1 s and 1000 in 3 s
    // give 500, not the mean of the two rates.
    out.achievedBytesPerSecond = floodSeconds > 0 ? floodBytes / floodSeconds : 0;
    return out;
}
