// Figure 4 for the operator window: peak resident size after floods of
// read events of several sizes, each in a fresh process, in turn.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/process_run.h"
#include "bench/staging.h"
#include "bench/stats.h"

using namespace std::chrono_literals;

namespace {

// Sizes in KiB: before and after are peaks, so after cannot be below before, while end is the
// resident size when the child prints its line and may have dropped below the peak.
struct FloodRun {
    bool ok = false;
    long before = 0, after = 0, end = 0;
};

// Runs one flood in a fresh child, because a process's peak never falls and an earlier flood would
// hide a smaller one.
FloodRun Flood(const Staging& staging, int events) {
    ProcessSpec launch;
    launch.argv = {kWindowBenchPath, std::to_string(events)};
    launch.workDir = staging.workDir;
    launch.env = {{"QT_QPA_PLATFORM", "offscreen"}};
    launch.captureStdout = true;
    launch.quietStderr = true; // the offscreen platform's notices
    ChildRun child(launch);
    FloodRun run;
    // The child gives up on its flood after 60 seconds and still prints its line, so 90 seconds
    // leaves room for start-up and that report.
    const auto line = child.WaitForLine("events", 90000ms);
    const ProcessResult r = child.Wait(5000ms);
    int n = 0, read = 0;
    std::size_t lines = 0;
    // The seconds field is read by %*f, which stores nothing and is not counted, so a complete
    // line gives 6.
    if (!line || !r.exited || r.exitCode != 0 ||
        std::sscanf(line->c_str(),
                    "events %d read %d before_kib %ld after_kib %ld view_lines %zu seconds %*f now_kib %ld", &n, &read,
                    &run.before, &run.after, &lines, &run.end) != 6) {
        return run;
    }
    run.ok = read == events;
    return run;
}

} // namespace

// The before samples are pooled over all sizes, as they precede any flood: 3 runs of 2 sizes give
// up to 6 of them, but at most 3 after samples per size.
WindowFlood MeasureWindowFlood(const Staging& staging, const std::vector<int>& events, int runs) {
    WindowFlood w;
    w.events = events;
    std::vector<double> before;
    std::vector<std::vector<double>> after(events.size()), end(events.size());
    // Runs form the outer loop so that the sizes alternate and a slow drift of the machine touches
    // them all.
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < events.size(); ++k) {
            const FloodRun run = Flood(staging, events[k]);
            if (!run.ok) {
                w.problem = "a window flood did not complete";
                // A failed flood adds no samples, and the remaining ones still run.
                continue;
            }
            before.push_back(static_cast<double>(run.before));
            after[k].push_back(static_cast<double>(run.after));
            end[k].push_back(static_cast<double>(run.end));
        }
    }
    w.beforeKiB = Median(before);
    for (const auto& a : after) w.afterKiB.push_back(Median(a));
    for (const auto& e : end) w.endKiB.push_back(Median(e));
    w.runs = runs;
    return w;
}
