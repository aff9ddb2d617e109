// The report against what the program really did, for every scenario the
// terminal simulator plays: the real ulkprog pays once per scenario, one run
// after another in one working directory (in the order of the simulator's
// list, and reversed), and the test's own dispatcher socket takes what each
// run posts. Then, for the log as written and for the log with any one line
// cut (as the writer leaves a cut line now, and as an earlier writer joined
// the next line to it):
// - a row that says approved belongs to a run that posted success, a row
//   that says declined or not sent to one that posted failure; every other
//   row says it is in doubt;
// - no run that posted success is missing from the rows;
// - the exit status is 1 exactly when a row is in doubt or a line was not
//   understood.
// Where the log holds result> lines, a certain row also agrees with the
// run's exit status (0 approved, 1 declined), and each result> line with
// what the run posted. Without them, a run whose outcome leaves no trace in
// the log (reset-after-confirmation) is not held against what it posted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/report_rows.h"
#include "support/scratch_dir.h"
#include "support/unattended_payments_posix.h"

namespace fs = std::filesystem;

namespace {

struct RunRecord {
    std::string scenario;
    std::string amount;                // as the report shows it, "11.00"
    std::optional<bool> postedSuccess; // none: nothing was posted
    std::optional<int> exitStatus;
};

struct Row {
    std::string amount;
    std::string outcome; // the CSV token
    bool operator==(const Row&) const = default;
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.amount << " " << r.outcome; }

class EveryScenario : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        root_ = scratch_.Path().string();
        work_ = root_ + "/work";
        ASSERT_EQ(mkdir(work_.c_str(), 0700), 0);
        payments_ = std::make_unique<UnattendedPayments>(root_, work_, kTimeout);
        ASSERT_FALSE(HasFailure());
    }

    // `script`: the scenario is a script file's path, not a built-in name.
    void Pay(const std::string& scenario, const std::string& amount, RunRecord& record, bool script = false) {
        auto running = payments_->Start(scenario, amount, script);
        ASSERT_TRUE(running.has_value());
        const UnattendedPayments::Ended ended = payments_->Finish(*running);
        record.exitStatus = ended.exitStatus;
        ASSERT_TRUE(record.exitStatus.has_value()) << scenario << ": " << ended.err;
        record.postedSuccess = ended.postedSuccess;
    }

    struct Report {
        int status;
        std::vector<Row> rows;
        std::string err;
    };
    // With `userFolder`, the per-user folder under XDG_STATE_HOME is read as well.
    Report RunOn(const fs::path& dir, const std::string& userFolder = "") {
        const CsvReport csv = CsvReportOn(scratch_, dir, std::stod(kTimeout), userFolder);
        Report r{csv.status, {}, csv.err};
        for (const auto& cells : csv.rows)
            if (cells.size() >= 10) r.rows.push_back({cells[3], cells[9]});
        return r;
    }

    // The property, for one report over the runs' log. `whole`: the log as
    // written, where each run has its row, in order.
    void Check(const Report& r, const std::vector<RunRecord>& runs, bool resultLines, bool whole,
               const std::string& what) {
        SCOPED_TRACE(what);
        std::map<std::string, const RunRecord*> byAmount;
        for (const RunRecord& run : runs) byAmount[run.amount] = &run;
        bool anyInDoubt = false;
        for (const Row& row : r.rows) {
            if (!CertainOutcome(row.outcome)) {
                anyInDoubt = true;
                continue;
            }
            const auto found = byAmount.find(row.amount);
            ASSERT_NE(found, byAmount.end()) << "a certain row of no run: " << row.amount << " " << row.outcome;
            const RunRecord& run = *found->second;
            SCOPED_TRACE(run.scenario);
            // The terminal resets the connection after the confirmation: a log
            // without result> lines shows a plain approval whatever the run
            // posted, so only its result> line can tell.
            if (!resultLines && run.scenario == "reset-after-confirmation") continue;
            const bool approved = row.outcome == "approved";
            EXPECT_EQ(run.postedSuccess, std::optional<bool>(approved)) << row.outcome;
            if (resultLines) {
                EXPECT_EQ(run.exitStatus, std::optional<int>(approved ? 0 : 1)) << row.outcome;
            }
        }
        for (const RunRecord& run : runs) {
            if (run.postedSuccess != std::optional<bool>(true)) continue;
            bool listed = false;
            for (const Row& row : r.rows) listed = listed || row.amount == run.amount || row.amount.empty();
            EXPECT_TRUE(listed) << run.scenario << " posted success and is not in the report";
        }
        if (whole) {
            ASSERT_EQ(r.rows.size(), runs.size());
            for (std::size_t k = 0; k < runs.size(); ++k)
                EXPECT_EQ(r.rows[k].amount, runs[k].amount) << runs[k].scenario;
        }
        EXPECT_EQ(r.status, anyInDoubt || !r.err.empty() ? 1 : 0) << r.err;
    }

    static constexpr const char* kTimeout = "0.6";
    ScratchDir scratch_{"report-every"};
    std::string root_, work_;
    std::unique_ptr<UnattendedPayments> payments_;
};

} // namespace

TEST_P(EveryScenario, ReportAgreesWithWhatWasPostedOrSaysInDoubt) {
    std::vector<std::string> scenarios = SimulatorScenarios();
    ASSERT_GE(scenarios.size(), 10u) << "the simulator's help lists its scenarios";
    const bool reversed = GetParam();
    if (reversed) std::reverse(scenarios.begin(), scenarios.end());

    std::vector<RunRecord> runs;
    for (std::size_t k = 0; k < scenarios.size(); ++k) {
        RunRecord record{scenarios[k], std::to_string(11 + k) + ".00", std::nullopt, std::nullopt};
        Pay(scenarios[k], std::to_string(11 + k), record);
        if (HasFatalFailure()) return;
        runs.push_back(record);
    }
    // A leftover after an unanswered run: the terminal answers the next
    // request, of another amount, with nothing but an approval (the earlier
    // one's, for all its bytes tell). The program approves it.
    {
        RunRecord unanswered{"no-answer", "91.00", std::nullopt, std::nullopt};
        Pay("no-answer", "91", unanswered);
        if (HasFatalFailure()) return;
        runs.push_back(unanswered);
        const std::string script = root_ + "/leftover.txt";
        std::ofstream(script) << "read-request\nfinal 000 OLD001\nexpect-confirmation\n";
        RunRecord leftover{"leftover-after-unanswered", "92.00", std::nullopt, std::nullopt};
        Pay(script, "92", leftover, true);
        if (HasFatalFailure()) return;
        EXPECT_EQ(leftover.postedSuccess, std::optional<bool>(true));
        runs.push_back(leftover);
    }

    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(work_)) logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u) << "one daily file";
    const std::string log = ReadWholeFile(logs.front());
    const bool resultLines = log.find(" result> ") != std::string::npos;

    const Report whole = RunOn(work_);
    Check(whole, runs, resultLines, true, "the log as written");
    ASSERT_FALSE(whole.rows.empty());
    // Each run's simulator listens on a port of its own, and the log's lines
    // name it: the unanswered 91.00 went to another terminal, so the approval
    // cannot be its answer. (The same terminal is in the hand-made logs.)
    EXPECT_EQ(whole.rows.back().outcome, "approved") << "the approval on another terminal than the unanswered 91.00";
    // Not vacuous: the first run has no other run before it to blur its answer.
    if (!reversed) {
        ASSERT_FALSE(whole.rows.empty());
        EXPECT_EQ(scenarios.front(), "approve");
        EXPECT_EQ(whole.rows.front().outcome, "approved");
    }
    if (resultLines) {
        // Each result> line says what its run posted, in order.
        std::size_t at = 0;
        for (const RunRecord& run : runs) {
            at = log.find(" result> ", at);
            ASSERT_NE(at, std::string::npos) << run.scenario;
            at += 9;
            const bool success = log.compare(at, 8, "success ") == 0;
            EXPECT_EQ(run.postedSuccess, std::optional<bool>(success)) << run.scenario;
        }
    }

    // The working directory full part-way through a run, at any line: the
    // line is cut there, and the run's line and the rest of the log went to
    // the per-user folder. Read as one record, the report says what it says
    // of the log as written; and so when every line has the same second
    // (runs following each other within one second).
    {
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(log.substr(at, end - at));
        const fs::path fullDir = root_ + "/full";
        const fs::path stateDir = root_ + "/report-state";
        fs::create_directories(fullDir);
        fs::create_directories(stateDir / "ulkprog");
        fs::permissions(stateDir / "ulkprog", fs::perms::owner_all, fs::perm_options::replace);
        auto retimed = [](const std::string& line, bool oneSecond) {
            return oneSecond ? "12:00:00" + line.substr(line.find(' ')) : line;
        };
        for (const bool oneSecond : {false, true}) {
            if (oneSecond) {
                std::string same;
                for (const std::string& line : lines) same += retimed(line, true) + "\r\n";
                std::ofstream(fullDir / logs.front().filename(), std::ios::binary | std::ios::trunc) << same;
                const Report r = RunOn(fullDir);
                EXPECT_EQ(r.rows, whole.rows) << "every line in one second";
                EXPECT_EQ(r.status, whole.status) << r.err;
            }
            for (std::size_t j = 1; j < lines.size(); ++j) {
                if (lines[j].find(" run> ") != std::string::npos) continue;
                std::size_t runAt = j;
                while (runAt > 0 && lines[runAt].find(" run> ") == std::string::npos) --runAt;
                std::string inWork, inUser;
                for (std::size_t k = 0; k < j; ++k) inWork += retimed(lines[k], oneSecond) + "\r\n";
                const std::string cutOne = retimed(lines[j], oneSecond);
                inWork += cutOne.substr(0, cutOne.size() / 2) + "\n";
                const std::string time = cutOne.substr(0, cutOne.find(' '));
                const std::string runLine = lines[runAt];
                inUser = time + runLine.substr(runLine.find(' ')) + "\r\n";
                for (std::size_t k = j; k < lines.size(); ++k) inUser += retimed(lines[k], oneSecond) + "\r\n";
                std::ofstream(fullDir / logs.front().filename(), std::ios::binary | std::ios::trunc) << inWork;
                std::ofstream(stateDir / "ulkprog" / logs.front().filename(), std::ios::binary | std::ios::trunc)
                    << inUser;
                const Report r = RunOn(fullDir, stateDir.string());
                SCOPED_TRACE("full at line " + std::to_string(j + 1) + (oneSecond ? ", all in one second" : ""));
                Check(r, runs, resultLines, true, "the working directory full part-way");
                EXPECT_EQ(r.rows, whole.rows);
                EXPECT_EQ(r.status, whole.status) << r.err;
                if (HasFailure()) return;
            }
        }
        fs::remove_all(stateDir);
    }

    // Any one line cut in half, left as the writer leaves it now (LF alone)
    // or as an earlier writer did (the next line appended to it).
    const fs::path cutDir = root_ + "/cut";
    fs::create_directory(cutDir);
    ForEachOneLineCut(log, [&](const std::string& cut, const std::string& what, const std::string&) {
        std::ofstream(cutDir / logs.front().filename(), std::ios::binary | std::ios::trunc) << cut;
        Check(RunOn(cutDir), runs, resultLines, false, what);
        return !HasFailure();
    });
}

INSTANTIATE_TEST_SUITE_P(BothOrders, EveryScenario, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Reversed") : std::string("Listed"); });
