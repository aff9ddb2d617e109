// Figures 1 to 4 of the unattended run: ulkprog and the floor program are
// started the same way, against the same terminal, reporting to the same
// dispatcher socket, alternately, so drift of the machine hits both alike.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/dispatcher_socket.h"
#include "bench/figures.h"
#include "bench/loopback_terminal.h"
#include "bench/process_run.h"
#include "bench/staging.h"
#include "bench/stats.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kStartSpacing = 150ms;

ProcessSpec Program(const Staging& staging, std::vector<std::string> argv) {
    ProcessSpec launch;
    launch.argv = std::move(argv);
    launch.workDir = staging.workDir;
    launch.env = {{"XDG_RUNTIME_DIR", staging.runtimeDir}, {"LC_ALL", "C.UTF-8"}};
    return launch;
}

int TermsimPort(ChildRun& termsim) {
    const auto line = termsim.WaitForLine("listening on", 3000ms);
    if (!line) return 0;
    return std::atoi(line->substr(line->rfind(':') + 1).c_str());
}

} // namespace

Measured CpuWhileWaiting(const Staging& staging, double timeoutSeconds, int runs) {
    Measured m;
    DispatcherSocket dispatcher(staging.DispatcherPath());
    // One silent terminal per program, all runs at the same time: each
    // process sleeps through its wait, so the waits do not disturb one another.
    std::vector<std::unique_ptr<ChildRun>> terminals;
    std::vector<int> ports;
    for (int i = 0; i < 2 * runs; ++i) {
        ProcessSpec launch;
        launch.argv = {kTermsimPath, "--port", "0", "--scenario", "no-answer", "--idle-ms", "0"};
        launch.captureStdout = true;
        terminals.push_back(std::make_unique<ChildRun>(launch));
        ports.push_back(TermsimPort(*terminals.back()));
        if (ports.back() == 0) {
            m.problem = "ulkprog-termsim did not start";
            return m;
        }
    }
    std::vector<std::unique_ptr<ChildRun>> programs;
    const std::string timeout = std::to_string(timeoutSeconds);
    for (int i = 0; i < runs; ++i) {
        const std::string ulkprog = staging.UlkprogFor(ports[2 * i], timeoutSeconds, "wait" + std::to_string(i));
        // Most of a waiting run's CPU is its start; starts that overlap slow
        // one another down, so they are spaced out. The waits overlap freely.
        programs.push_back(std::make_unique<ChildRun>(Program(staging, {ulkprog, "15", "0123456789"})));
        std::this_thread::sleep_for(kStartSpacing);
        programs.push_back(
            std::make_unique<ChildRun>(Program(staging, {kFloorPath, std::to_string(ports[2 * i + 1]), timeout})));
        std::this_thread::sleep_for(kStartSpacing);
    }
    const auto limit = std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000) + 15000);
    std::vector<double> ulk, floor;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const ProcessResult r = programs[i]->Wait(limit);
        // ulkprog says that the request went out and no final answer came
        // (2); the floor program knows no such status.
        const int wantExit = i % 2 == 0 ? 2 : 0;
        if (!r.exited || r.exitCode != wantExit || r.wallSeconds < timeoutSeconds) {
            m.problem = "a waiting run ended early or failed";
            continue;
        }
        (i % 2 == 0 ? ulk : floor).push_back(r.cpuSeconds / r.wallSeconds);
    }
    for (auto& t : terminals) t->Stop();
    m.value = Median(ulk);
    m.floor = Median(floor);
    m.runs = static_cast<int>(ulk.size());
    return m;
}

PaymentRuns MeasurePayments(const Staging& staging, int runs) {
    PaymentRuns out;
    LoopbackTerminal terminal;
    DispatcherSocket dispatcher(staging.DispatcherPath());
    if (terminal.Port() == 0 || !dispatcher.Bound()) {
        out.wholePayment.problem = "no loopback terminal or dispatcher socket";
        return out;
    }
    const std::string ulkprog = staging.UlkprogFor(terminal.Port(), 5, "pay");
    const ProcessSpec specs[2] = {Program(staging, {ulkprog, "15", "0123456789"}),
                                  Program(staging, {kFloorPath, std::to_string(terminal.Port()), "5"})};

    std::vector<double> latency[2], wall[2], rss[2], cpu[2];
    std::string problem;
    // One untimed round first, so both programs start from a warm page cache.
    for (int round = -1; round < runs; ++round) {
        for (int which = 0; which < 2; ++which) {
            const ProcessResult r = RunToEnd(specs[which], 10000ms);
            const auto served = terminal.Take(3000ms);
            const auto posted = dispatcher.Take(3000ms);
            const bool approved = posted && posted->message.Outcome() == PaymentOutcome::Succeeded;
            if (!r.exited || r.exitCode != 0 || !served || !served->confirmed || !approved) {
                problem = std::string(which == 0 ? "ulkprog" : "the floor") + " did not complete an approved payment";
                continue;
            }
            if (round < 0) continue;
            latency[which].push_back(SecondsBetween(served->answerWritten, posted->received));
            wall[which].push_back(r.wallSeconds);
            rss[which].push_back(static_cast<double>(r.maxRssKiB));
            cpu[which].push_back(r.cpuSeconds);
        }
    }
    auto fill = [&](Measured& m, std::vector<double>* samples) {
        m.value = Median(samples[0]);
        m.floor = Median(samples[1]);
        m.runs = static_cast<int>(samples[0].size());
        m.problem = problem;
    };
    fill(out.answerToDispatcher, latency);
    fill(out.wholePayment, wall);
    fill(out.peakRssKiB, rss);
    fill(out.cpuSeconds, cpu);
    return out;
}
