// Peak memory of the unattended run when the terminal floods 100 MB of 0xFF
// between the request and its answers. The floor is the same run against a
// terminal that does not flood, alternating with it. A run counts only when
// the approval that follows the flood was confirmed to the terminal and
// success reached the dispatcher: memory kept low by losing the approval is
// no result.
#include <filesystem>
#include <string>
#include <vector>

#include "bench/dispatcher_socket.h"
#include "bench/figures.h"
#include "bench/loopback_terminal.h"
#include "bench/process_run.h"
#include "bench/staging.h"
#include "bench/stats.h"

using namespace std::chrono_literals;

namespace {

// Far beyond the flood's own bound in the terminal, so only the flood decides.
constexpr double kTimeoutSeconds = 120;

ProcessSpec Payment(const Staging& staging, const std::string& ulkprog, const std::string& workDir) {
    ProcessSpec launch;
    launch.argv = {ulkprog, "15", "0123456789"};
    launch.workDir = workDir;
    launch.env = {{"XDG_RUNTIME_DIR", staging.runtimeDir}, {"LC_ALL", "C.UTF-8"}};
    return launch;
}

// The log of a flooded run holds every byte in notation, several times the
// flood: it goes as soon as the run is over.
void RemoveLogs(const std::string& workDir) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(workDir, ignored))
        std::filesystem::remove(entry.path(), ignored);
}

} // namespace

FloodedPayment MeasureFloodedPayment(const Staging& staging, std::size_t floodBytes, int runs) {
    FloodedPayment out;
    out.floodBytes = floodBytes;
    LoopbackTerminal flooding(floodBytes);
    LoopbackTerminal quiet;
    DispatcherSocket dispatcher(staging.DispatcherPath());
    if (flooding.Port() == 0 || quiet.Port() == 0 || !dispatcher.Bound()) {
        out.peakRssKiB.problem = "no loopback terminal or dispatcher socket";
        return out;
    }
    const std::string workDir = staging.root + "/flood-work";
    std::filesystem::create_directories(workDir);
    LoopbackTerminal* terminals[2] = {&flooding, &quiet};
    const std::string programs[2] = {staging.UlkprogFor(flooding.Port(), kTimeoutSeconds, "flooded"),
                                     staging.UlkprogFor(quiet.Port(), kTimeoutSeconds, "unflooded")};
    const auto limit = std::chrono::milliseconds(static_cast<long long>(kTimeoutSeconds * 1000) + 15000);

    std::vector<double> rss[2], wall;
    for (int run = 0; run < runs; ++run) {
        for (int which = 0; which < 2; ++which) {
            const ProcessResult r = RunToEnd(Payment(staging, programs[which], workDir), limit);
            RemoveLogs(workDir);
            const auto served = terminals[which]->Take(3000ms);
            const auto posted = dispatcher.Take(3000ms);
            const bool approved = posted && posted->message.Outcome() == PaymentOutcome::Succeeded;
            const bool confirmed = served && served->confirmed;
            if (which == 0) {
                ++out.runs;
                if (served && !served->flooded) ++out.floodsAbandoned;
                if (confirmed) ++out.confirmed;
                if (approved) ++out.approved;
            } else if (!confirmed || !approved) {
                out.peakRssKiB.problem = "the unflooded run did not complete an approved payment";
            }
            if (!r.exited || r.maxRssKiB <= 0) {
                out.peakRssKiB.problem = "a run was killed or not measured";
                continue;
            }
            rss[which].push_back(static_cast<double>(r.maxRssKiB));
            if (which == 0) wall.push_back(r.wallSeconds);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(workDir, ignored);
    out.peakRssKiB.value = Median(rss[0]);
    out.peakRssKiB.floor = Median(rss[1]);
    out.peakRssKiB.runs = static_cast<int>(rss[0].size());
    out.wallSeconds = Median(wall);
    if (out.floodsAbandoned > 0 && out.peakRssKiB.problem.empty())
        out.peakRssKiB.problem = "the client stopped taking the flood";
    return out;
}
