// The report against what the operator window really showed, for every
// scenario the terminal simulator plays: one window session (the form on
// the headless loop, driven through its handlers) pays once per scenario,
// one request after another, each against a simulator of its own, and
// waits until the window's transaction is over (the scenario played out,
// the answer judged, an unconfirmed approval reversed or given up, or the
// time-out passed). What the window showed for each request is kept. Then,
// for the log as written and with any one line cut:
// - a row that says approved belongs to a request the window showed
//   approved, a row that says declined or not sent to one the window showed
//   declined (or reversed) or not sent; every other row says it is in doubt;
// - no request the window showed approved is missing from the rows;
// - the exit status is 1 exactly when a row is in doubt or a line was not
//   understood.
// And a mixed folder: the window session and unattended runs of the real
// ulkprog write into one working directory at once. The rows of each agree
// with what each showed or posted, and each writer's rows are what the
// report says of that writer's lines alone: neither makes the other's
// requests ambiguous.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "components/unattended_loop.h"
#include "support/child_process.h"
#include "support/form_fixture.h"
#include "support/report_rows.h"
#include "support/scratch_dir.h"
#include "support/unattended_payments_posix.h"

namespace fs = std::filesystem;

namespace {

// The window's and the report's time-out, and the unattended runs'.
constexpr double kTimeout = 1;

enum class Shown { Approved, Declined, Reversed, InDoubt, NotSent, Other };

const char* ShownName(Shown s) {
    switch (s) {
    case Shown::Approved: return "approved";
    case Shown::Declined: return "declined";
    case Shown::Reversed: return "approved, not confirmed, reversed";
    case Shown::InDoubt: return "in doubt";
    case Shown::NotSent: return "not sent";
    case Shown::Other: break;
    }
    return "something else";
}

// What the result field says, as the operator reads it.
Shown ShownBy(const std::string& text) {
    if (text == texts::TransactionOk()) return Shown::Approved;
    if (text == texts::TransactionFailed()) return Shown::Declined;
    if (text == texts::UnconfirmedReversed()) return Shown::Reversed;
    if (text == texts::TransactionInDoubt()) return Shown::InDoubt;
    for (const std::string& notSent : {texts::AmountOutOfRange(), texts::RequestTooLong(), texts::ControlByteInField(),
                                       texts::AmountMalformed(), texts::TokenInField(), texts::WaitingForConnection()})
        if (text == notSent) return Shown::NotSent;
    return Shown::Other;
}

// One request as the report shows it and what was seen of it: the window's
// result field, or for an unattended run what it posted.
struct Request {
    std::string scenario;
    std::string amount; // as the report shows it, "11.00"
    Shown shown = Shown::Other;
    std::string shownText;
    bool unattended = false;
    std::optional<bool> postedSuccess;
};

struct Row {
    std::string kind;
    std::string amount;
    std::string outcome; // the CSV token
    std::string doubt;   // empty: nothing is in doubt
    bool operator==(const Row&) const = default;
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.kind << " " << r.amount << " " << r.outcome; }

struct Report {
    int status;
    std::vector<Row> rows;
    std::string err;
};

// Whether a certain row is what was seen of its request. A reversal's row
// is the reversal of an approval its request got and could not confirm:
// approved, the payment is undone (the window says so; the run posted
// failure); declined, the payment stays in doubt.
bool Agrees(const Request& request, const Row& row) {
    const bool approved = row.outcome == "approved";
    if (row.kind == "reversal") {
        if (request.unattended) return request.postedSuccess == std::optional<bool>(false);
        return request.shown == (approved ? Shown::Reversed : Shown::InDoubt);
    }
    if (request.unattended) return request.postedSuccess == std::optional<bool>(approved);
    if (approved) return request.shown == Shown::Approved;
    if (row.outcome == "reversed") return request.shown == Shown::Reversed;
    if (row.outcome == "declined") return request.shown == Shown::Declined || request.shown == Shown::NotSent;
    return row.outcome == "not-sent" && request.shown == Shown::NotSent;
}

bool SeenApproved(const Request& request) {
    return request.unattended ? request.postedSuccess == std::optional<bool>(true) : request.shown == Shown::Approved;
}

std::string Csv(const std::vector<Row>& rows) {
    std::string s;
    for (const Row& r : rows) s += r.kind + " " + r.amount + " " + r.outcome + " (" + r.doubt + ")\n";
    return s;
}

// What was seen of each request, a line each, for a failure's message.
std::string Seen(const std::vector<Request>& requests) {
    std::string s = "seen:\n";
    for (const Request& r : requests)
        s += r.amount + " " + r.scenario +
             (r.unattended
                  ? (r.postedSuccess ? (*r.postedSuccess ? " posted success" : " posted failure") : " posted nothing")
                  : std::string(" window ") + ShownName(r.shown)) +
             "\n";
    return s;
}

class WindowSessions : public FormTest, public ::testing::WithParamInterface<bool> {
protected:
    // The form's application, on the loop the form tests use.
    static void SetUpTestSuite() { app_ = new TApplication(CreateUnattendedLoop()); }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }

    void SetUp() override {
        FormTest::SetUp();
        // Created as the program creates it: the window names itself in the log.
        form->DoCreate();
        form->EditIP.SetText("127.0.0.1");
        form->UnattendedTimeout = kTimeout;
    }

    // The transaction has come to rest: nothing more happens to it unless
    // the terminal sends more (a late answer to a request past its time-out).
    bool AtRest() const {
        const Transaction& t = form->LastTransaction;
        switch (t.Phase()) {
        case TransactionPhase::Done:
        case TransactionPhase::Decided: return true;
        case TransactionPhase::Waiting: return t.Overdue();
        default: return false;
        }
    }

    // One request of the window against a simulator of its own playing
    // `scenario`; on every later connection (the window's reversal) the
    // simulator approves when `reversalApproved`, else does not answer. (A
    // replay of the scenario there would race the reversal's time-out.)
    void WindowPays(const std::string& scenario, int amount, bool reversalApproved, std::vector<Request>& requests) {
        SCOPED_TRACE(scenario);
        char authorization[8];
        std::snprintf(authorization, sizeof authorization, "W%05d", amount);
        std::vector<std::string> argv = {
            ToolPath("ulkprog-termsim"), "--port", "0",           "--scenario", scenario, "--terminal-id", "TERM0001",
            "--confirm-wait-ms",         "300",    "--auth-code", authorization};
        argv.insert(argv.end(), {"--then-scenario", reversalApproved ? "approve-reversal" : "no-answer"});
        auto terminal = std::make_unique<ChildProcess>(argv);
        const auto listening = terminal->WaitForLine("listening on", std::chrono::seconds(15)); // a hang guard
        ASSERT_TRUE(listening.has_value()) << terminal->Stderr();
        form->EditPort.SetText(listening->substr(listening->rfind(':') + 1));
        form->EditCena.SetText(std::to_string(amount));
        form->Button1Click(&form->Button1);

        // The first connection's script played out, and the window at rest
        // after what that queued (a reversal starts on the next turn).
        bool played = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(played && AtRest())) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the window shows '" << form->EditVysl.Text()
                                                             << "', the script " << (played ? "" : "not ") << "played";
            // The loop returns as soon as it has handled an event; the
            // simulator's lines are looked at between its passes. Long
            // passes keep a starved machine from spending the time in
            // wake-ups.
            Application()->ProcessMessagesWaiting(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
            for (std::optional<std::string> line; !played && (line = terminal->WaitForLine("", 1ms));)
                played = line->find("end of script") != std::string::npos ||
                         line->find("closing the connection") != std::string::npos ||
                         line->find("resetting the connection") != std::string::npos ||
                         line->find("by the client") != std::string::npos;
            if (played && AtRest()) Settle();
        }
        // The terminal goes, and the connection with it: a request still
        // waiting ends in doubt.
        terminal.reset();
        ASSERT_TRUE(PumpUntil([&] {
            return !form->LastTransaction.AwaitsAnswer() &&
                   form->LastTransaction.Phase() != TransactionPhase::Reversing;
        })) << form->EditVysl.Text();
        Settle();
        Request r;
        r.scenario = scenario;
        r.amount = std::to_string(amount) + ".00";
        r.shownText = form->EditVysl.Text();
        r.shown = ShownBy(r.shownText);
        EXPECT_NE(r.shown, Shown::Other) << "the window shows '" << r.shownText << "'";
        requests.push_back(r);
    }

    Report RunOn(const fs::path& dir) {
        const CsvReport csv = CsvReportOn(files_, dir, kTimeout);
        Report r{csv.status, {}, csv.err};
        for (const auto& cells : csv.rows)
            if (cells.size() >= 11) r.rows.push_back({cells[2], cells[3], cells[9], cells[10]});
        return r;
    }

    // The property, for one report over the requests' log. `whole`: the log
    // as written, where each request has its row, in order.
    void Check(const Report& r, const std::vector<Request>& requests, bool whole, const std::string& what) {
        SCOPED_TRACE(what);
        SCOPED_TRACE(Seen(requests));
        std::map<std::string, const Request*> byAmount;
        for (const Request& request : requests) byAmount[request.amount] = &request;
        bool anyInDoubt = false;
        for (const Row& row : r.rows) {
            if (!row.doubt.empty()) {
                anyInDoubt = true;
                continue;
            }
            const auto found = byAmount.find(row.amount);
            ASSERT_NE(found, byAmount.end()) << "a certain row of no request: " << row.amount << " " << row.outcome;
            const Request& request = *found->second;
            EXPECT_TRUE(Agrees(request, row)) << request.scenario << (request.unattended ? " (unattended)" : "")
                                              << ": the report says " << row.outcome << ", the window showed "
                                              << ShownName(request.shown) << " ('" << request.shownText << "')";
        }
        for (const Request& request : requests) {
            if (!SeenApproved(request)) continue;
            bool listed = false;
            for (const Row& row : r.rows)
                listed = listed || (row.kind != "reversal" && (row.amount == request.amount || row.amount.empty()));
            EXPECT_TRUE(listed) << request.scenario << " was approved and is not in the report\n" << Csv(r.rows);
        }
        if (whole) {
            // A row for each request, in order, and one for each reversal,
            // which only an approval left unconfirmed starts.
            std::vector<std::string> amounts, expected;
            for (const Row& row : r.rows) {
                if (row.kind != "reversal") {
                    amounts.push_back(row.amount);
                    continue;
                }
                const auto found = byAmount.find(row.amount);
                EXPECT_TRUE(found != byAmount.end() &&
                            (found->second->shown == Shown::Reversed || found->second->shown == Shown::InDoubt))
                    << "a reversal of " << row.amount;
            }
            for (const Request& request : requests) expected.push_back(request.amount);
            EXPECT_EQ(amounts, expected) << Csv(r.rows);
        }
        EXPECT_EQ(r.status, anyInDoubt || !r.err.empty() ? 1 : 0) << r.err;
    }

    // Every request went to a simulator of its own, on a port of its own,
    // which its lines name: no answer can be another request's leftover.
    static void NoLeftoverAcrossTerminals(const Report& r) {
        for (const Row& row : r.rows)
            EXPECT_EQ(row.doubt.find("may answer the request at"), std::string::npos)
                << row.kind << " " << row.amount << ": " << row.doubt;
    }

    // The one daily file of the working directory.
    fs::path TheLog() const {
        std::vector<fs::path> logs;
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().rfind("Komunikace", 0) == 0) logs.push_back(entry.path());
        EXPECT_EQ(logs.size(), 1u) << "one daily file";
        return logs.empty() ? fs::path() : logs.front();
    }

    ScratchDir files_{"report-window"};
    static TApplication* app_;
};

TApplication* WindowSessions::app_ = nullptr;

std::vector<std::string> Scenarios(bool reversed) {
    std::vector<std::string> scenarios = SimulatorScenarios();
    EXPECT_GE(scenarios.size(), 10u) << "the simulator's help lists its scenarios";
    if (reversed) std::reverse(scenarios.begin(), scenarios.end());
    return scenarios;
}

} // namespace

TEST_P(WindowSessions, ReportAgreesWithWhatTheWindowShowedOrSaysInDoubt) {
    const bool reversed = GetParam();
    const std::vector<std::string> scenarios = Scenarios(reversed);
    std::vector<Request> requests;
    for (std::size_t k = 0; k < scenarios.size(); ++k) {
        WindowPays(scenarios[k], static_cast<int>(11 + k), !reversed, requests);
        if (HasFatalFailure()) return;
    }
    // Not vacuous: the window showed each of its outcomes somewhere (an
    // approval reversed where the terminal approves the reversal).
    std::vector<Shown> outcomes = {Shown::Approved, Shown::Declined, Shown::InDoubt};
    if (!reversed) outcomes.push_back(Shown::Reversed);
    for (const Shown shown : outcomes)
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const Request& r) { return r.shown == shown; }))
            << ShownName(shown);

    const fs::path log = TheLog();
    ASSERT_FALSE(log.empty());
    const std::string text = ReadWholeFile(log);
    // The report fuzzer's seeds are such logs (fuzz/make_seeds.py).
    if (const char* keep = std::getenv("ULK_KEEP_WINDOW_LOG"))
        fs::copy_file(log, keep, fs::copy_options::overwrite_existing);
    const Report whole = RunOn(dir_);
    Check(whole, requests, true, "the log as written");
    NoLeftoverAcrossTerminals(whole);
    if (HasFailure()) return;

    const fs::path cutDir = files_.Path() / "cut";
    fs::create_directory(cutDir);
    ForEachOneLineCut(text, [&](const std::string& cut, const std::string& what, const std::string&) {
        std::ofstream(cutDir / log.filename(), std::ios::binary | std::ios::trunc) << cut;
        Check(RunOn(cutDir), requests, false, what);
        return !HasFailure();
    });
}

// The window and an unattended run at once, request by request: each
// unattended run starts, the window pays meanwhile, then the run ends.
TEST_P(WindowSessions, AWindowAndAnUnattendedRunInOneFolderLeaveEachOtherClear) {
    const bool reversed = GetParam();
    const std::vector<std::string> scenarios = Scenarios(reversed);
    ScratchDir runs("report-window-runs");
    UnattendedPayments payments(runs.Path().string(), dir_, "1");
    ASSERT_FALSE(HasFailure());
    std::vector<Request> requests;
    for (std::size_t k = 0; k < scenarios.size(); ++k) {
        // The unattended run plays the scenarios from the other end.
        const std::string& theirs = scenarios[scenarios.size() - 1 - k];
        const std::string amount = std::to_string(51 + k);
        auto running = payments.Start(theirs, amount);
        ASSERT_TRUE(running.has_value());
        WindowPays(scenarios[k], static_cast<int>(11 + k), !reversed, requests);
        if (HasFatalFailure()) return;
        const UnattendedPayments::Ended ended = payments.Finish(*running);
        ASSERT_TRUE(ended.exitStatus.has_value()) << theirs << ": " << ended.err;
        Request r;
        r.scenario = theirs;
        r.amount = amount + ".00";
        r.unattended = true;
        r.postedSuccess = ended.postedSuccess;
        requests.push_back(r);
    }

    const fs::path log = TheLog();
    ASSERT_FALSE(log.empty());
    const std::string text = ReadWholeFile(log);
    // The report fuzzer's seeds are such logs (fuzz/make_seeds.py).
    if (const char* keep = std::getenv("ULK_KEEP_MIXED_LOG"))
        fs::copy_file(log, keep, fs::copy_options::overwrite_existing);
    const Report mixed = RunOn(dir_);
    Check(mixed, requests, false, "the window and the runs in one log");
    NoLeftoverAcrossTerminals(mixed);
    EXPECT_EQ(std::count_if(mixed.rows.begin(), mixed.rows.end(), [](const Row& r) { return r.kind != "reversal"; }),
              static_cast<std::ptrdiff_t>(requests.size()))
        << Csv(mixed.rows);

    // Each writer's lines alone, by the run tag at the start of each line.
    const std::string windowTag = "[" + std::to_string(getpid()) + "@";
    std::string windowLines, runLines;
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = text.substr(at, end + 2 - at);
        const std::size_t tag = line.find(' ');
        ASSERT_NE(tag, std::string::npos) << line;
        (line.compare(tag + 1, windowTag.size(), windowTag) == 0 ? windowLines : runLines) += line;
    }
    ASSERT_FALSE(windowLines.empty());
    ASSERT_FALSE(runLines.empty());
    std::vector<Row> apart;
    for (const std::string* lines : {&windowLines, &runLines}) {
        ScratchDir alone("report-window-alone");
        std::ofstream(alone.Path() / log.filename(), std::ios::binary) << *lines;
        const Report r = RunOn(alone.Path());
        apart.insert(apart.end(), r.rows.begin(), r.rows.end());
    }
    auto byAmount = [](std::vector<Row> rows) {
        std::sort(rows.begin(), rows.end(),
                  [](const Row& a, const Row& b) { return std::tie(a.amount, a.kind) < std::tie(b.amount, b.kind); });
        return rows;
    };
    EXPECT_EQ(byAmount(mixed.rows), byAmount(apart)) << "mixed:\n" << Csv(mixed.rows) << "apart:\n" << Csv(apart);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, WindowSessions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Reversed") : std::string("Listed"); });
