#include "tools/report/transactions.h"

#include <algorithm>

#include "protocol/frame.h"
#include "protocol/notation.h"
#include "protocol/number_readers.h"
#include "protocol/responses.h"

#include <vector>

namespace {

// An approval whose confirmation has not been seen after this many later
// requests is settled as not confirmed: an interleaved instance confirms
// right after its answer, well before that. A run's request waits as long
// for its result> line.
constexpr int kRequestsToWaitForConfirmation = 2;
// A run that names itself gets its confirmation only from its own lines:
// its approval waits for its run's end, or for this many later requests of
// any run (a window session that stopped sending), so the report's memory
// stays bounded.
constexpr int kRequestsToWaitInALane = 64;
// Runs that name themselves are kept apart at most this many at once; the
// one unused longest beyond that (a run that was killed) has ended.
constexpr std::size_t kMaxLanes = 64;

// How many readings of an older log's frame are tried at most before it
// counts as having several.
constexpr int kMaxReadingsTried = 1 << 16;

const char* const kCutLine = "cut line";

// Whether the frame holds a response code as the program reads one: FS "R"
// and at least two bytes, with a digit among the first three.
bool HoldsResponseCode(std::string_view frame) {
    const char pair[] = {kFS, 'R'};
    const std::size_t at = frame.find(std::string_view(pair, 2));
    if (at == std::string_view::npos || frame.size() < at + 4) return false;
    return ScanIntDetailed(frame.substr(at + 2, std::min<std::size_t>(3, frame.size() - at - 2))).digits > 0;
}

std::optional<long> HexFieldValue(std::string_view field) {
    long value = 0;
    for (char c : field) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

// A log written before the one-to-one notation wrote plain text that spells
// a token (the characters "<FS>") exactly like the token's byte. So each
// byte of the data that has a token may have been that token's characters
// instead. The readings whose data the frame's own length field and CRC
// agree with: none, the one (`only`), or several (2).
int AgreeingReadings(const std::string& frame, std::string& only) {
    if (frame.size() < FrameLayout::kOverhead) return 0;
    const auto length =
        HexFieldValue(std::string_view(frame).substr(FrameLayout::kLengthFieldOffset, FrameLayout::kFieldBytes));
    const auto crc =
        HexFieldValue(std::string_view(frame).substr(FrameLayout::kCrcFieldOffset, FrameLayout::kFieldBytes));
    if (!length || !crc) return 0;
    const std::string data = frame.substr(FrameLayout::kDataOffset, frame.size() - FrameLayout::kOverhead);
    std::vector<std::size_t> tokens; // positions of the bytes written as tokens
    for (std::size_t k = 0; k < data.size(); ++k)
        if (!KonvertToken(data[k]).empty()) tokens.push_back(k);
    const long extra = *length - static_cast<long>(data.size()); // what the token characters must add
    if (extra < 0) return 0;
    std::vector<bool> literal(tokens.size(), false);
    int found = 0;
    int tried = 0;
    // Chooses, token by token, byte or characters, while the characters
    // chosen do not add more than the length field leaves.
    auto search = [&](auto& self, std::size_t next, long left) -> void {
        if (found > 1 || ++tried > kMaxReadingsTried) {
            found = 2; // too many to tell: as good as several
            return;
        }
        if (left == 0) {
            std::string reading = frame.substr(0, FrameLayout::kDataOffset);
            for (std::size_t k = 0, t = 0; k < data.size(); ++k) {
                if (t < tokens.size() && tokens[t] == k && literal[t++])
                    reading += KonvertToken(data[k]);
                else
                    reading += data[k];
            }
            if (Crc16(reading.substr(FrameLayout::kDataOffset)) != *crc) return;
            reading += frame.back();
            if (++found == 1) only = std::move(reading);
            return;
        }
        for (std::size_t t = next; t < tokens.size() && found < 2; ++t) {
            const long gain = static_cast<long>(KonvertToken(data[tokens[t]]).size()) - 1;
            if (gain > left) continue;
            literal[t] = true;
            self(self, t + 1, left - gain);
            literal[t] = false;
        }
    };
    search(search, 0, extra);
    return found;
}

bool IsApproval(const Transaction& t) {
    return t.responseCode && *t.responseCode < kFirstFailureCode && !t.codeMissing;
}

} // namespace

bool InDoubt(Outcome outcome) {
    return outcome != Outcome::Approved && outcome != Outcome::Declined && outcome != Outcome::NotSent &&
           outcome != Outcome::Reversed;
}

namespace {

// ApprovedCode() in place: null when there is none.
const std::string* ApprovedCodeIn(const Transaction& t) {
    if (!IsApproval(t) || t.ambiguous || t.answerUnsure || !t.authorization || t.authorization->empty()) return nullptr;
    return &*t.authorization;
}

} // namespace

std::optional<std::string> Transaction::ApprovedCode() const {
    if (const std::string* code = ApprovedCodeIn(*this)) return *code;
    return std::nullopt;
}

const std::string* Transaction::UndoableCodeIn() const {
    if (const std::string* code = ApprovedCodeIn(*this)) return code;
    if (ambiguous || !laterApproval || laterApproval->empty()) return nullptr;
    return &*laterApproval;
}

std::optional<std::string> Transaction::UndoableCode() const {
    if (const std::string* code = UndoableCodeIn()) return *code;
    return std::nullopt;
}

namespace {

bool Plain(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-';
    });
}

// "1200" -> "12.00"; empty unless digits alone.
std::string Money(const std::optional<std::string>& hundredths) {
    if (!hundredths) return "";
    std::string digits = *hundredths;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return "";
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    return digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
}

} // namespace

std::string Transaction::Told() const {
    if (!told) return "unknown";
    if (!told->delivered) return "not delivered";
    return told->success ? "success" : "failure";
}

std::string Transaction::NoUndo() const {
    if (!InDoubt(Result())) return "";
    // Each reason below would make the command reverse the wrong money, or
    // money the till counts as paid.
    if (!request.kindKnown) return "kind not known";
    if (request.kind == RequestKind::Reversal) return "a reversal is not undone";
    // The approved code, or that of an approval after a decline, which the
    // run undoes by its own code too.
    const auto code = UndoableCode();
    if (!code) {
        if (!responseCode || codeMissing) return "no code to undo it by";
        if (!IsApproval(*this)) return "not approved";
        if (ambiguous) return "the approval may be another request's";
        if (answerUnsure) return "the answer does not read back for certain";
        return "no authorization code";
    }
    if (!Plain(*code)) return "the code is no plain word";
    // Confirmed or not, an approval right after another run's unanswered
    // request may be that one's, for the other amount.
    const bool sameTerminal =
        after && (after->terminalId.empty() || terminalId.empty() || after->terminalId == terminalId);
    if (after && !after->same && sameTerminal) return "the approval may be the request's at " + after->time;
    if (requestCut) return "the request's line is cut: its amount is not certain";
    if (Money(request.amount).empty() || (request.cashback && Money(request.cashback).empty()))
        return "the amount is no plain number";
    if (!told) return "what the till was told is not known";
    if (told->success && told->delivered) return "the till was told success";
    return "";
}

std::string Transaction::UndoCommand(const std::string& program) const {
    if (!InDoubt(Result()) || !NoUndo().empty()) return "";
    // Appended piece by piece: a chain of + draws a false -Wrestrict from GCC 12.
    std::string command = program;
    command.append(" --reverse ").append(*UndoableCode()).append(" ").append(Money(request.amount));
    if (request.cashback) command.append(" ").append(Money(request.cashback));
    return command;
}

Outcome Transaction::Verdict() const {
    if (!responseCode) return notSent ? Outcome::NotSent : Outcome::NoFinalAnswer;
    if (*responseCode >= kFirstFailureCode) return Outcome::Declined;
    return confirmed ? Outcome::Approved : Outcome::ApprovedNotConfirmed;
}

std::string Transaction::Disagreement(Outcome v) const {
    // A reversal after the run's request is not what the till was told of.
    if (toldOfRun || (v != Outcome::Approved && v != Outcome::Declined && v != Outcome::NotSent)) return "";
    // Asked of every transaction, several times: the words are joined only for a disagreement.
    const std::string_view verdict = v == Outcome::Approved   ? "approved"
                                     : v == Outcome::Declined ? "declined"
                                                              : "not sent";
    if (!told) return v == Outcome::Approved && toldMissing ? "approved, outcome told not logged" : "";
    if (v == Outcome::Approved) {
        if (!told->success) return "approved, dispatcher told failure";
        if (!told->delivered) return "approved, dispatcher not reached";
        if (told->exitStatus != 0) return "approved, exit status " + std::to_string(told->exitStatus);
        return "";
    }
    if (told->success) return std::string(verdict) + ", dispatcher told success";
    if (told->exitStatus != 1) return std::string(verdict) + ", exit status " + std::to_string(told->exitStatus);
    return "";
}

bool Transaction::MayAnswerEarlier() const {
    if (!after || Verdict() != Outcome::Approved) return false;
    // The same terminal, as far as the acknowledgements tell.
    return after->terminalId.empty() || terminalId.empty() || after->terminalId == terminalId;
}

Outcome Transaction::Result() const {
    if (!reversedBy.empty()) return Outcome::Reversed;
    if (ambiguous) return Outcome::Ambiguous;
    if (!notReadBack.empty()) return Outcome::NotReadBack;
    // The two readings move different money: which one the terminal meant is not known.
    if (MayAnswerEarlier() && !after->same) return Outcome::Ambiguous;
    const Outcome v = Verdict();
    return Disagreement(v).empty() ? v : Outcome::Disagrees;
}

std::string Transaction::Doubt() const {
    switch (Result()) {
    case Outcome::Approved:
    case Outcome::Declined:
    case Outcome::Reversed:
    case Outcome::NotSent: return "";
    case Outcome::NoFinalAnswer: return "no final answer";
    case Outcome::ApprovedNotConfirmed: return "approved, not confirmed";
    case Outcome::Ambiguous: return ambiguous ? "ambiguous" : "may answer the request at " + after->time;
    case Outcome::NotReadBack: return notReadBack;
    case Outcome::Disagrees: return Disagreement(Verdict());
    }
    return "";
}

std::string Transaction::Note() const {
    // Either reading charges this amount once.
    if (Result() != Outcome::Approved || !MayAnswerEarlier()) return "";
    return "may also answer the request at " + after->time + ", in doubt";
}

void Reconciler::Sent(std::string_view frame, const LinePlace& place, bool cut) {
    // A frame that still ends with its ETX lost nothing but its line end.
    const bool lostEnd = cut && !frame.ends_with(kETX);
    // A request is recognised by its type field first: a request's data can
    // end in bytes that look like an acknowledgement's check field.
    if (auto request = ReadSentRequest(frame, lostEnd)) {
        // What is left of a line cut before its type field may as well be
        // the confirmation of an approval waiting for one. The window sends
        // one request after another in its run: there it may as well be the
        // next request, whose answers must not be taken for an earlier one's.
        if (!request->kindKnown && TaintConfirmationCandidates(kCutLine) && !windowRun_) return;
        Request(std::move(*request), place, false, lostEnd ? kCutLine : "");
    } else if (ClassifyFrame(frame).kind == FrameKind::Acknowledgement) {
        Confirmation();
    }
    // Anything else sent by hand takes part in no transaction.
}

void Reconciler::Unsent(std::string_view frame, const LinePlace& place, bool cut) {
    // A confirmation not taken wholly confirms nothing: its approval stays
    // unconfirmed. A request not taken wholly is listed as not sent.
    const bool lostEnd = cut && !frame.ends_with(kETX);
    if (auto request = ReadSentRequest(frame, lostEnd)) {
        if (!request->kindKnown && TaintConfirmationCandidates(kCutLine)) return;
        Request(std::move(*request), place, true, lostEnd ? kCutLine : "");
    }
}

void Reconciler::Request(SentRequest&& sent, const LinePlace& place, bool notSent, const std::string& doubt) {
    ++requests_;
    // Without run> lines: the previous request's process has ended when this
    // one comes later than any run lasts.
    if (!runUnattended_ && place.at && lastRequestAt_ && *place.at - *lastRequestAt_ > longestRun_) CloseRun();
    if (place.at) lastRequestAt_ = place.at;
    ClearBuffer();
    const Pending* previousOfRun = nullptr; // in a run that names itself
    for (std::size_t k = 0; k < pending_.size(); ++k) {
        Pending& p = pending_[k];
        ++p.laterRequests;
        if (!lane_.empty()) {
            // A run that names itself sends one request after another, each
            // answered on its own connection: what comes now is the new one's.
            if (p.run != run_) continue;
            p.open = false;
            p.superseded = true;
            previousOfRun = &p;
            continue;
        }
        if (k + 1 < pending_.size()) p.open = false; // outstanding since before the previous request
        // One unattended run sends one request after another, each on a
        // connection of its own (a reversal after an unconfirmed approval).
        if (runUnattended_ && !overlapping_ && p.run == run_) p.superseded = true;
    }
    Pending next;
    next.tagged = !lane_.empty();
    next.terminal = terminal_;
    next.tx.date = place.date;
    next.tx.time = place.time;
    next.tx.request = std::move(sent);
    const SentRequest& request = next.tx.request;
    next.tx.notSent = notSent;
    next.tx.notReadBack = doubt;
    next.tx.requestCut = !doubt.empty();
    next.tx.expectsTold = runUnattended_ && !runHasRequest_;
    // The first request of a run right after a run whose request got no
    // final answer.
    auto after = [&](const Transaction::Unanswered& unanswered, const SentRequest& earlier) {
        next.tx.after = unanswered;
        next.tx.after->same =
            earlier.kind == request.kind && earlier.amount == request.amount && earlier.cashback == request.cashback;
    };
    if (!lane_.empty()) {
        // The request before it in the same run (a window session's), or
        // else the last one of the run before on the same terminal, got no
        // final answer: what answers this one may be that one's.
        // Only the next request on that terminal can get such an answer.
        const auto it = unansweredOn_.find(terminal_);
        if (!request.kindKnown) {
        } else if (runHasRequest_) {
            // Not when the lines name another terminal for it: that one's
            // answer cannot come on this one's connection.
            const bool sameTerminal = previousOfRun && (previousOfRun->terminal.empty() || terminal_.empty() ||
                                                        previousOfRun->terminal == terminal_);
            const Transaction* t = sameTerminal ? &previousOfRun->tx : nullptr;
            if (t && !t->responseCode && !t->notSent && !t->ambiguous && t->notReadBack.empty() && t->request.kindKnown)
                after({t->time, t->terminalId, false}, t->request);
        } else if (it != unansweredOn_.end() && it->second.run != run_) {
            after(it->second.unanswered, it->second.request);
        }
        if (it != unansweredOn_.end()) unansweredOn_.erase(it);
    } else if (pending_.empty() && lastUnanswered_ && lastUnansweredRun_ != run_ && request.kindKnown) {
        after(*lastUnanswered_, *lastUnansweredRequest_);
    }
    next.open = !notSent; // the connection it failed on answers nothing
    next.run = run_;
    runHasRequest_ = true;
    pending_.push_back(std::move(next));
    HandOutSettled(false);
}

void Reconciler::Confirmation() {
    // After an approved reversal, the last request of its run, the
    // confirmation is that reversal's: the program never confirms an
    // approval it has set out to undo, so the approval whose code the
    // reversal names takes none of it (a window sends its reversal on a new
    // connection with nothing that marks the payment's connection as gone).
    const std::string* undoing = nullptr;
    for (std::size_t k = pending_.size(); k-- > 0;) {
        const Pending& p = pending_[k];
        if (p.run != run_) continue;
        const Transaction& t = p.tx;
        const SentRequest& r = t.request;
        if (r.kindKnown && r.kind == RequestKind::Reversal && r.authorization && !r.authorization->empty() &&
            !p.superseded && !t.ambiguous && !t.confirmed && IsApproval(t))
            undoing = &*r.authorization;
        break;
    }
    auto candidate = [&](const Pending& p) {
        const Transaction& t = p.tx;
        if (p.run != run_ || p.superseded || t.ambiguous || t.confirmed || !IsApproval(t)) return false;
        const std::string* code = undoing ? t.UndoableCodeIn() : nullptr;
        return !(code && *code == *undoing && t.request.kind != RequestKind::Reversal);
    };
    Pending* first = nullptr;
    std::size_t candidates = 0;
    for (Pending& p : pending_) {
        if (!candidate(p)) continue;
        if (!first) first = &p;
        ++candidates;
    }
    if (candidates == 0) return;
    // Only an approval of this run that no other could be mistaken for.
    if (candidates == 1) {
        first->tx.confirmed = true;
    } else {
        for (Pending& p : pending_)
            if (candidate(p)) p.tx.ambiguous = true;
    }
    HandOutSettled(false);
}

void Reconciler::Received(std::string_view bytes, bool cut, bool marked) {
    if (cut) Taint(kCutLine);
    if (!marked) bufferUnmarked_ = true;
    buffer_.Append(bytes);
    while (buffer_.NextFrameInto(frame_)) Frame(frame_);
    HandOutSettled(false);
}

void Reconciler::RunStarted(const LinePlace& place, const std::string& id, bool window) {
    if (!lane_.empty()) {
        // A run that names itself has its lines apart: it starts, or goes on
        // in another place, with no other run in its way.
        if (id == runId_ && (runUnattended_ || windowRun_)) return;
        if (runUnattended_ || windowRun_ || runHasRequest_) CloseRun();
        runId_ = id;
        windowRun_ = window;
        runUnattended_ = !window;
        runHasRequest_ = false;
        return;
    }
    // The run's line in another place it writes to (a fallback file, the
    // per-user folder, the next day's file): the same run goes on.
    if (!id.empty() && id == runId_ && (runsUnended_ > 0 || windowRun_)) return;
    runId_ = id;
    windowRun_ = window;
    if (window) {
        // The operator window tells no dispatcher and ends with no line of
        // its own: its requests are runs of their own, by time, as before.
        if (runsUnended_ > 0)
            overlapping_ = true; // it writes while an unattended run goes on
        else
            CloseRun();
        return;
    }
    // A run that never wrote its result> line (killed) has ended by now.
    if (place.at && lastRunAt_ && *place.at - *lastRunAt_ > longestRun_) {
        runsUnended_ = 0;
        overlapping_ = false;
    }
    if (place.at) lastRunAt_ = place.at;
    if (runsUnended_ > 0) {
        // Another run is still going: their lines interleave.
        overlapping_ = true;
    } else {
        CloseRun();
    }
    ++runsUnended_;
    runUnattended_ = true;
    runHasRequest_ = false;
}

void Reconciler::RunEnded(const std::optional<ToldOutcome>& told) {
    if (!lane_.empty()) {
        laneEnded_ = true;
    } else if (runsUnended_ > 0) {
        --runsUnended_;
    }
    if (overlapping_ && lane_.empty()) {
        // Whose outcome this is cannot be told; once all have ended, the
        // requests of those runs are done.
        if (runsUnended_ == 0) {
            overlapping_ = false;
            CloseRun();
        }
        return;
    }
    bool first = true;
    for (Pending& p : pending_) {
        if (p.run != run_) continue;
        if (first && p.tx.expectsTold && !p.tx.told) {
            first = false;
            if (told)
                p.tx.told = told;
            else if (p.tx.notReadBack.empty())
                p.tx.notReadBack = "result line not understood";
        } else if (!first && told && p.tx.request.kind == RequestKind::Reversal && p.tx.request.kindKnown) {
            // The reversal of the run's approval, sent after the till was told.
            p.tx.told = told;
            p.tx.toldOfRun = true;
        }
    }
    CloseRun();
}

void Reconciler::Unreadable(const std::string& why, bool cut, const LinePlace& place) {
    if (Taint(why) || !cut) return;
    // A cut line of no known kind, with nothing open: it may have been a request.
    SentRequest unknown;
    unknown.kindKnown = false;
    Request(std::move(unknown), place, false, why);
}

void Reconciler::Frame(const std::string& read) {
    FrameVerdict verdict = ClassifyFrame(read);
    std::string other; // the one agreeing reading, where it is not the read itself
    const std::string* frame = &read;
    // A final answer from lines of an older log counts in the one reading
    // that its length field and CRC agree with; with none or several, what
    // the terminal sent is not known.
    bool unsure = false;
    if (verdict.kind == FrameKind::FinalAnswer && bufferUnmarked_) {
        std::string only;
        if (AgreeingReadings(read, only) == 1) {
            if (only != read) {
                other = std::move(only);
                frame = &other;
                verdict = ClassifyFrame(*frame);
            }
        } else {
            unsure = true;
        }
    }
    // The open requests, counted in place: a frame comes with nearly every line.
    Pending* firstOpen = nullptr;
    Pending* lastOpen = nullptr;
    std::size_t open = 0;
    for (Pending& p : pending_) {
        if (!p.open || p.run != run_) continue;
        if (!firstOpen) firstOpen = &p;
        lastOpen = &p;
        ++open;
    }
    switch (verdict.kind) {
    case FrameKind::Short:
    case FrameKind::Ignored:
    case FrameKind::Status: return; // no response code: no verdict
    case FrameKind::Acknowledgement:
        if (open > 0) {
            lastOpen->tx.terminalId = verdict.terminalId;
        } else if (!pending_.empty() && pending_.back().run == run_ && pending_.back().tx.terminalId.empty()) {
            pending_.back().tx.terminalId = verdict.terminalId; // came after the final answer
        }
        return;
    case FrameKind::FinalAnswer: break;
    }
    // On a reversal's connection, an approval naming the code being undone
    // is that approval again (a terminal that saw no confirmation for it
    // repeats it), not the reversal's answer: the run never takes or
    // confirms it.
    for (std::size_t k = pending_.size(); k-- > 0;) {
        const Pending* p = &pending_[k];
        if (p->run != run_) continue;
        const SentRequest& r = p->tx.request;
        if (verdict.success && r.kindKnown && r.kind == RequestKind::Reversal && r.authorization &&
            !r.authorization->empty() && verdict.authorization == *r.authorization)
            return;
        break;
    }
    if (open == 0) {
        // Only the first final answer counts; one after it in the same run
        // that says the opposite leaves what the terminal did in doubt.
        for (std::size_t k = pending_.size(); k-- > 0;) {
            Pending* p = &pending_[k];
            if (p->run != run_ || !p->tx.responseCode || p->tx.ambiguous) continue;
            if (IsApproval(p->tx) != verdict.success && p->tx.notReadBack.empty())
                p->tx.notReadBack = "final answers differ";
            // An approval after a decline: the run reverses it by its code.
            if (!IsApproval(p->tx) && verdict.success && !unsure && !p->tx.laterApproval)
                p->tx.laterApproval = verdict.authorization;
            break;
        }
        return;
    }
    if (open > 1) {
        for (Pending& p : pending_) {
            if (!p.open || p.run != run_) continue;
            p.tx.ambiguous = true;
            p.open = false;
        }
        return;
    }
    Transaction& t = firstOpen->tx;
    t.responseCode = verdict.responseCode;
    if (verdict.success) t.authorization = verdict.authorization;
    if (!HoldsResponseCode(*frame)) {
        // The program counts it a failure; what the terminal meant is not known.
        t.codeMissing = true;
        if (t.notReadBack.empty()) t.notReadBack = "answer without a code";
    } else if (unsure) {
        t.answerUnsure = true;
        if (t.notReadBack.empty()) t.notReadBack = "answer not read back for certain";
    }
    firstOpen->open = false;
}

void Reconciler::ClearBuffer() {
    buffer_.Clear();
    bufferUnmarked_ = false;
}

void Reconciler::CloseRun() {
    const Pending* last = nullptr;
    for (Pending& p : pending_) {
        if (p.run != run_) continue; // the runs before it have been closed; others' lines are apart
        p.open = false;
        p.ended = true;
        if (p.tx.expectsTold && !p.tx.told) p.tx.toldMissing = true;
        last = &p;
    }
    if (!lane_.empty() && last) {
        // What the next run on this terminal may be answered with.
        const Transaction& t = last->tx;
        if (!t.responseCode && !t.notSent && !t.ambiguous && t.notReadBack.empty() && t.request.kindKnown)
            unansweredOn_[last->terminal] = {{t.time, t.terminalId, false}, t.request, run_};
        else
            unansweredOn_.erase(last->terminal);
    }
    NewRunNumber();
    ClearBuffer();
    runUnattended_ = false;
    runHasRequest_ = false;
    HandOutSettled(false);
}

bool Reconciler::Taint(const std::string& why) {
    bool any = false;
    for (Pending& p : pending_) {
        if (p.run != run_ || !(p.open || (IsApproval(p.tx) && !p.tx.confirmed))) continue;
        if (p.tx.notReadBack.empty()) p.tx.notReadBack = why;
        any = true;
    }
    return any;
}

bool Reconciler::TaintConfirmationCandidates(const std::string& why) {
    bool any = false;
    for (Pending& p : pending_) {
        if (p.run != run_ || p.open || !IsApproval(p.tx) || p.tx.confirmed) continue;
        if (p.tx.notReadBack.empty()) p.tx.notReadBack = why;
        any = true;
    }
    return any;
}

bool Reconciler::Waiting(const Pending& p) const {
    if (p.open) return !(p.tagged && p.laterRequests >= kRequestsToWaitInALane);
    if (p.ended || p.laterRequests >= (p.tagged ? kRequestsToWaitInALane : kRequestsToWaitForConfirmation))
        return false;
    // A confirmation, or the run's result> line, may still come.
    return (IsApproval(p.tx) && !p.tx.confirmed && !p.tx.ambiguous) || (p.tx.expectsTold && !p.tx.told);
}

void Reconciler::HandOutSettled(bool all) {
    while (!pending_.empty()) {
        Pending& p = pending_.front();
        if (!all && Waiting(p)) return;
        HandOut(p.tx, p.run, p.tagged);
        pending_.pop_front();
    }
}

void Reconciler::HandOut(Transaction& t, long long run, bool tagged) {
    if (t.expectsTold && !t.told) t.toldMissing = true;
    if (tagged) {
        settled_(std::move(t));
        return;
    }
    // Only the request handed out last can leave its answer to the next run.
    lastUnanswered_.reset();
    if (!t.responseCode && !t.notSent && !t.ambiguous && t.notReadBack.empty() && t.request.kindKnown) {
        lastUnanswered_ = Transaction::Unanswered{t.time, t.terminalId, false};
        lastUnansweredRequest_ = t.request;
        lastUnansweredRun_ = run;
    }
    settled_(std::move(t));
}

void Reconciler::Finish() {
    HandOutSettled(true);
    lastUnanswered_.reset(); // another directory is another till
    runId_.clear();
    ClearBuffer();
    lanes_.clear();
    lanesUsed_ = 0;
    lane_.clear();
    laneEnded_ = false;
    terminal_.clear();
    unansweredOn_.clear();
    NewRunNumber();
    lastRequestAt_.reset();
    lastRunAt_.reset();
    runsUnended_ = 0;
    overlapping_ = false;
    runUnattended_ = false;
    runHasRequest_ = false;
}

// Swapped rather than moved: the room of the buffers and texts goes round
// with them, so switching between runs allocates nothing.
void Reconciler::SaveLane(LaneState& into) {
    std::swap(into.buffer, buffer_);
    into.bufferUnmarked = bufferUnmarked_;
    into.run = run_;
    std::swap(into.runId, runId_);
    into.window = windowRun_;
    into.unattended = runUnattended_;
    into.hasRequest = runHasRequest_;
    into.ended = laneEnded_;
    into.lastRequestAt = lastRequestAt_;
    std::swap(into.terminal, terminal_);
    into.lastUsed = ++laneUses_;
}

void Reconciler::LoadLane(LaneState& from) {
    std::swap(buffer_, from.buffer);
    bufferUnmarked_ = from.bufferUnmarked;
    run_ = from.run;
    std::swap(runId_, from.runId);
    windowRun_ = from.window;
    runUnattended_ = from.unattended;
    runHasRequest_ = from.hasRequest;
    laneEnded_ = from.ended;
    lastRequestAt_ = from.lastRequestAt;
    std::swap(terminal_, from.terminal);
}

std::size_t Reconciler::FindLane(std::string_view key) const {
    for (std::size_t k = 0; k < lanes_.size(); ++k)
        if (lanes_[k].used && lanes_[k].key == key) return k;
    return kNoLane;
}

std::size_t Reconciler::NewLane(std::string_view key) {
    std::size_t k = 0;
    while (k < lanes_.size() && lanes_[k].used) ++k;
    if (k == lanes_.size()) {
        lanes_.emplace_back();
    } else {
        // A fresh state, but for the room of its texts.
        LaneState& spare = lanes_[k].state;
        LaneState fresh;
        fresh.runId = std::move(spare.runId);
        fresh.terminal = std::move(spare.terminal);
        fresh.runId.clear();
        fresh.terminal.clear();
        spare = std::move(fresh);
    }
    lanes_[k].key.assign(key);
    lanes_[k].used = true;
    ++lanesUsed_;
    return k;
}

void Reconciler::DropLane(std::size_t k) {
    lanes_[k].used = false;
    --lanesUsed_;
}

void Reconciler::Lane(std::string_view run, std::string_view terminal) {
    if (run != lane_) {
        // Each run keeps its entry while it goes on, holding its state while
        // another run's lines are read; a run that ended is not kept: its
        // lines are all read.
        std::size_t current = FindLane(lane_);
        if (laneEnded_ && !lane_.empty()) {
            if (current != kNoLane) DropLane(current);
            buffer_.Clear();
        } else {
            if (current == kNoLane) current = NewLane(lane_);
            SaveLane(lanes_[current].state);
        }
        std::size_t next = FindLane(run);
        if (next == kNoLane) {
            next = NewLane(run);
            LaneState& fresh = lanes_[next].state;
            fresh.run = ++lastRun_;
            fresh.runId.assign(run);
            fresh.buffer.Clear();
        }
        LoadLane(lanes_[next].state);
        lane_.assign(run);
        if (lanesUsed_ > kMaxLanes) {
            // The run unused longest, other than the lines that name none,
            // has ended (killed without its result> line).
            std::size_t oldest = kNoLane;
            for (std::size_t k = 0; k < lanes_.size(); ++k) {
                const LaneEntry& e = lanes_[k];
                if (e.used && !e.key.empty() && e.key != lane_ &&
                    (oldest == kNoLane || e.state.lastUsed < lanes_[oldest].state.lastUsed))
                    oldest = k;
            }
            if (oldest != kNoLane) {
                for (Pending& p : pending_) {
                    if (p.run != lanes_[oldest].state.run) continue;
                    p.open = false;
                    p.ended = true;
                    if (p.tx.expectsTold && !p.tx.told) p.tx.toldMissing = true;
                }
                DropLane(oldest);
            }
        }
    }
    if (!terminal.empty() && terminal != terminal_) terminal_.assign(terminal);
}
