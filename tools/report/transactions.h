// Rebuilding transactions from the lines of a log, in the order they were
// written: each request, the terminal's acknowledgements and first final
// answer, whether the program's confirmation followed, and what the program
// told the dispatcher.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection/receive_buffer.h"
#include "tools/report/request_frame.h"
#include "tools/report/slot_ring.h"

enum class Outcome {
    Approved,             // success code, confirmation sent
    Declined,             // code 50 or more
    NotSent,              // the system did not take the request wholly, and nothing answered it
    NoFinalAnswer,        // in doubt: nothing final came
    ApprovedNotConfirmed, // in doubt: success code, no confirmation sent
    Ambiguous,            // in doubt: its answer cannot be told from another's
    NotReadBack,          // in doubt: a line of it cannot be read back for certain
    Disagrees,            // in doubt: the terminal's verdict and what the dispatcher was told differ
    Reversed,             // approved, then undone by an approved reversal of its authorization code
};

bool InDoubt(Outcome outcome);

// What a "result> " line says the run told the dispatcher.
struct ToldOutcome {
    bool success = false;
    int exitStatus = 0;
    bool delivered = false;
};

struct Transaction {
    std::string date; // "yyyymmdd" of the file the request is in
    std::string time; // as logged (Windows-1250)
    SentRequest request;
    std::string terminalId;                   // from the terminal's acknowledgement
    std::optional<std::int32_t> responseCode; // of the first final answer
    std::optional<std::string> authorization; // of an approving first final answer
    // The code of an approval that came after a first final answer that was
    // no approval (a decline, or an answer without a code): the run never
    // confirms it and reverses it. None when no such approval came.
    std::optional<std::string> laterApproval;
    bool confirmed = false;
    bool ambiguous = false;
    bool notSent = false;      // an "unsent> " request
    bool codeMissing = false;  // the final answer holds no response code
    bool answerUnsure = false; // the final answer does not read back for certain as the terminal sent it
    std::string notReadBack;   // why a line of it cannot be read for certain; empty when all can
    bool requestCut = false;   // the request's own line was cut: its fields may be short
    // The first request of an unattended run ("run> ") waits for its run's
    // "result> " line; none came when `toldMissing` is set at the end. A
    // reversal the run sent after it gets the same line's `told` (what the
    // till heard of the run), which it is not checked against.
    // The run before this one's, on the same terminal, sent a request and got
    // no final answer: an approval of this request may be that one's late
    // answer (its bytes cannot tell).
    struct Unanswered {
        std::string time;       // of that request, as logged
        std::string terminalId; // from its acknowledgement; empty when none came
        bool same = false;      // the same kind, amount and cashback: a retry
    };
    std::optional<Unanswered> after;
    bool expectsTold = false;
    std::optional<ToldOutcome> told;
    bool toldMissing = false;
    bool toldOfRun = false; // `told` is its run's, about the request before it
    // Linked by tools/report/reversals.h: the date and time of the approved
    // reversal that undid this approval, or, on a reversal, of the approval
    // it undid. Empty when there is none.
    std::string reversedBy;
    std::string reverses;
    std::optional<RequestKind> reversesKind; // on a reversal: the kind of the approval it undid

    Outcome Result() const;
    // An approval whose authorization code reads back for certain: the code.
    std::optional<std::string> ApprovedCode() const;
    // The code an approval of this request may be undone by: the approved
    // code, or else the code of an approval that came after a decline.
    std::optional<std::string> UndoableCode() const;
    // The same code in place, without a copy; null when there is none.
    const std::string* UndoableCodeIn() const;
    // What undoes an approval in doubt ("ulkprog --reverse 777001 12.00",
    // `program` naming ulkprog as it can be run), and only where running it
    // is safe: the run did not tell the till success (or could not deliver
    // it), and the code, the amount and the kind are certain. Empty
    // elsewhere; NoUndo() then says why for a row in doubt.
    std::string UndoCommand(const std::string& program = "ulkprog") const;
    std::string NoUndo() const;
    // What the run told the till: "success", "failure", "not delivered"
    // (either, the dispatcher did not take it) or "unknown" (no result> line:
    // the window, an older log, a run that was killed).
    std::string Told() const;
    // The words after "in doubt: " (the reason), empty when not in doubt.
    std::string Doubt() const;
    // A word on a certain row: an approved retry that may also answer the
    // unanswered request before it. Empty when none.
    std::string Note() const;

private:
    Outcome Verdict() const;                   // the terminal's, as read back
    bool MayAnswerEarlier() const;             // an approval that may be the earlier request's late answer
    std::string Disagreement(Outcome v) const; // with what the dispatcher was told; empty when none
};

struct LinePlace {
    std::string date;
    std::string time;
    std::optional<long long> at; // seconds on a running count across days, when the time could be read
};

// Takes the lines of one working directory's logs in order and hands out
// each transaction once nothing later can change it, in the order of the
// requests. Memory stays bounded whatever the length of the log.
//
// A request goes out on a connection of its own, so what is received after
// it belongs to it: the receive buffer starts afresh. Two instances running
// at once interleave their lines, though, so a request sent while the one
// before it is still unanswered makes the next final answer impossible to
// assign: both are then ambiguous. An answer outstanding from before the
// previous request is no longer awaited.
//
// Runs: an unattended run ends with its "result> " line, and nothing after
// it belongs to its request. In a log without those lines a request more
// than the longest run (`longestRunSeconds`) after the previous one starts
// a run of its own: the earlier request's process has ended by then.
class Reconciler {
public:
    // Each transaction is handed over to keep: nothing reads it afterwards.
    using Sink = std::function<void(Transaction&&)>;
    explicit Reconciler(Sink settled, double longestRunSeconds = 60)
        : settled_(std::move(settled)), longestRun_(longestRunSeconds) {}

    // A client> line: the frame's bytes as read back from its notation.
    // `cut`: the line was cut short while being written.
    void Sent(std::string_view frame, const LinePlace& place, bool cut = false);
    // An unsent> line's frame: one the system did not take wholly.
    void Unsent(std::string_view frame, const LinePlace& place, bool cut = false);
    // A server> line: the bytes of one read. `marked`: from a line of the
    // one-to-one notation (a process that wrote its run> line with its start
    // moment); a final answer from other lines counts only in the one reading
    // its length field and CRC agree with.
    void Received(std::string_view bytes, bool cut = false, bool marked = false);
    // A run> line; `id` (empty for an older log) names the run in every
    // place it wrote to: the same id again while the run goes on continues it.
    void RunStarted(const LinePlace& place, const std::string& id = std::string(), bool window = false);
    // A result> line; none when it could not be read.
    void RunEnded(const std::optional<ToldOutcome>& told);
    // The run the next lines belong to, as a line that names its run says
    // (`run` PID@MOMENT, `terminal` ADDRESS:PORT, empty when the line names
    // none); empty `run`: a line of a writer that names no run. Runs that
    // name themselves are read apart from each other, each as if it wrote
    // alone, so interleaved lines never make them ambiguous.
    void Lane(std::string_view run, std::string_view terminal);
    // A line that cannot be read back for certain (`why`), or a cut one whose
    // kind is not known: what is open now is in doubt.
    void Unreadable(const std::string& why, bool cut, const LinePlace& place);
    // The end of the logs: whatever is still open is settled.
    void Finish();

    long long RequestsSeen() const { return requests_; }
    const std::string& RunId() const { return runId_; }

private:
    struct Pending {
        Transaction tx;
        bool open = true; // no final answer yet, and one may still come
        int laterRequests = 0;
        long long run = 0;
        // A later request of the same run went out on a connection of its
        // own: this approval's connection is gone, and no confirmation after
        // that can be its.
        bool superseded = false;
        bool ended = false;   // its run has ended: nothing more of it comes
        bool tagged = false;  // of a run that names itself on every line
        std::string terminal; // ADDRESS:PORT its lines named; empty when none
    };

    // What is read apart for each run that names itself (and for the lines
    // that name none): saved while another run's lines are read.
    struct LaneState {
        ReceiveBuffer buffer;
        bool bufferUnmarked = false;
        long long run = 0;
        std::string runId;
        bool window = false;
        bool unattended = false;
        bool hasRequest = false;
        bool ended = false; // its result> line came: it is not kept once left
        std::optional<long long> lastRequestAt;
        std::string terminal;
        long long lastUsed = 0;
    };
    // The latest run on a terminal whose last request got no final answer.
    struct TerminalUnanswered {
        Transaction::Unanswered unanswered;
        SentRequest request;
        long long run = 0;
    };
    void SaveLane(LaneState& into);
    void LoadLane(LaneState& from);
    void NewRunNumber() { run_ = ++lastRun_; }

    void Request(SentRequest&& sent, const LinePlace& place, bool notSent, const std::string& doubt);
    void Confirmation();
    void Frame(const std::string& read);
    void ClearBuffer();
    void CloseRun();
    bool Taint(const std::string& why);
    bool TaintConfirmationCandidates(const std::string& why);
    void HandOutSettled(bool all);
    void HandOut(Transaction& t, long long run, bool tagged);
    bool Waiting(const Pending& p) const;

    Sink settled_;
    double longestRun_;
    SlotRing<Pending> pending_; // its slots reused: no allocation per transaction
    ReceiveBuffer buffer_;
    std::string frame_;                      // the frame read last, its room kept for the next
    bool bufferUnmarked_ = false;            // bytes of lines without the one-to-one notation are in it
    long long run_ = 0;                      // the run the lines belong to now
    std::optional<long long> lastRequestAt_; // time of the latest request
    std::optional<long long> lastRunAt_;     // time of the latest run> line
    std::string runId_;                      // of the run the lines belong to now, when it has one
    bool windowRun_ = false;                 // that run is the operator window's
    int runsUnended_ = 0;                    // run> lines not yet followed by their result> line
    bool overlapping_ = false;               // two unattended runs at once: result> lines cannot be assigned
    bool runUnattended_ = false;             // the lines follow a run> line
    bool runHasRequest_ = false;             // the run has sent its request
    long long requests_ = 0;
    long long lastRun_ = 0; // the highest run number given out
    // Runs that name themselves: the one being read (`lane_`, empty for lines
    // that name none) and the others, by id.
    std::string lane_;
    bool laneEnded_ = false;
    std::string terminal_;
    // The runs kept apart, by id, in entries that are reused: a run that
    // ended leaves its entry, its key and texts with their room, to the next
    // new run, as a run begins and ends every few lines. Few are kept at
    // once (at most kMaxLanes), so they are looked up one by one.
    struct LaneEntry {
        std::string key;
        LaneState state;
        bool used = false;
    };
    static constexpr std::size_t kNoLane = static_cast<std::size_t>(-1);
    std::size_t FindLane(std::string_view key) const; // kNoLane when it has none
    std::size_t NewLane(std::string_view key);        // a fresh entry of that key
    void DropLane(std::size_t k);
    std::vector<LaneEntry> lanes_;
    std::size_t lanesUsed_ = 0;
    long long laneUses_ = 0;
    std::map<std::string, TerminalUnanswered, std::less<>> unansweredOn_;
    // The latest request handed out, when it was sent and had no final
    // answer, and the run it was in.
    std::optional<Transaction::Unanswered> lastUnanswered_;
    long long lastUnansweredRun_ = -1;
    std::optional<SentRequest> lastUnansweredRequest_;
};
