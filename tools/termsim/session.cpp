/*
 * Plays one script over one connected socket. Run alternates between Advance, which performs steps
 * until one has to wait, and a poll that sleeps until the client sends, a stop is requested or the
 * next timer is due. Received bytes pass through HandleBytes to HandleFrame, which sends nothing
 * itself: it raises requests_ or confirmations_, and Advance uses those counts up when the script
 * waits for them. Run returns false only for a stop request; any other end of the connection gives
 * true.
 */
#include "tools/termsim/session.h"

#include <algorithm>

#include "protocol/frame.h"
#include "shared/cp1250.h"
#include "tools/termsim/answer_frames.h"
#include "tools/termsim/frame_check.h"
#include "tools/termsim/trace.h"

namespace {

// A client that does not take a few dozen bytes within this time is gone.
constexpr int kSendTimeoutMs = 2000;
constexpr std::string_view kHeartbeat = "\xFF\xFF";

// Decided by the CRC field alone, in either letter case, so "a5a5" counts as well.
bool IsAcknowledgement(const std::string& frame) {
    const FrameView view(frame);
    if (!view.HoldsHeader()) return false;
    std::string field(view.CrcField());
    for (char& c : field)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return field == "A5A5";
}

// A field beginning with 'T' anywhere in the data makes the frame a request; its position does not
// matter.
bool IsRequest(const std::string& frame) {
    const FrameView view(frame);
    if (!view.HoldsHeader()) return false;
    return view.Data().find(std::string{kFS, 'T'}) != std::string_view::npos;
}

std::string Identifier(const std::string& frame) { return Cp1250ToUtf8(FrameView(frame).TerminalId()); }

// Two pieces, one with an offset of 1, give "2 in one write, length field misstated by +1". Only
// the plus is added by hand, as to_string writes the minus itself. A single unaltered piece has an
// empty label.
std::string Label(const ScriptStep& step) {
    std::string label;
    if (step.pieces.size() > 1) label = std::to_string(step.pieces.size()) + " in one write";
    for (const WritePiece& piece : step.pieces)
        if (piece.lengthOffset != 0) {
            if (!label.empty()) label += ", ";
            label += "length field misstated by " + std::string(piece.lengthOffset > 0 ? "+" : "") +
                     std::to_string(piece.lengthOffset);
        }
    return label;
}

} // namespace

Session::Session(NativeSocket socket, const TermsimOptions& options, const Script& script, NativeSocket stop)
    : socket_(socket), options_(options), script_(script), stop_(stop), lastHeard_(Clock::now()) {
    // The first heartbeat is due one full interval after the connection began, and 0 turns
    // heartbeats off.
    if (options_.heartbeatMs > 0) nextHeartbeat_ = lastHeard_ + std::chrono::milliseconds(options_.heartbeatMs);
}

Session::~Session() { CloseSocket(); }

void Session::CloseSocket() {
    ::CloseSocket(socket_);
    // Forgetting the handle keeps the destructor from closing it a second time after a Close step.
    socket_ = kNoSocket;
}

bool Session::Run() {
    for (;;) {
        // False from Advance means that this connection is finished, not that the server should
        // stop, hence true.
        if (!Advance()) return true;
        const auto now = Clock::now();
        if (nextHeartbeat_ && *nextHeartbeat_ <= now) {
            PrintLine("send heartbeat " + Notation(kHeartbeat));
            if (!SendAll(kHeartbeat)) return true;
            *nextHeartbeat_ += std::chrono::milliseconds(options_.heartbeatMs);
            // The next heartbeat is counted from the due time, so delays don't add up. If that is
            // already past, it restarts from now instead of sending a burst: due at 5000 with an
            // interval of 1000 and now 7200, 6000 is too early, so it becomes 8200.
            if (*nextHeartbeat_ <= now) *nextHeartbeat_ = now + std::chrono::milliseconds(options_.heartbeatMs);
        }
        // Only received bytes move lastHeard_, so heartbeats and answers sent do not keep an idle
        // connection open.
        if (options_.idleMs > 0 && now - lastHeard_ >= std::chrono::milliseconds(options_.idleMs)) {
            PrintLine("closing the connection: nothing from the client for " + std::to_string(options_.idleMs) + " ms");
            return true;
        }

        SocketWait waits[2] = {{socket_}, {stop_}};
        int error = 0;
        // The clock is read again because sending the heartbeat may have taken time since now was
        // set.
        const int ready = WaitForSockets(waits, 2, MillisecondsToNextEvent(Clock::now()), error);
        if (ready < 0) {
            PrintLine("poll failed: " + ErrorText(error));
            return true;
        }
        if (ready == 0) continue;
        if (waits[1].ready) {
            if (waiting_ == Waiting::Confirmation) PrintLine("no confirmation (stopped)");
            return false;
        }
        if (waits[0].ready && !ReadFromClient()) {
            if (waiting_ == Waiting::Confirmation) PrintLine("no confirmation (the connection ended)");
            return true;
        }
    }
}

// Returns true when the script has to wait or has ended, and false when the connection is closed
// or a send failed.
bool Session::Advance() {
    for (;;) {
        const auto now = Clock::now();
        switch (waiting_) {
        // The connection outlives the script: Run keeps reading and sending heartbeats until the
        // client leaves, the idle limit passes or a stop comes.
        case Waiting::End: return true;
        case Waiting::Request:
            // Requests that came in early are still counted, so with two of them waiting the next
            // two read-request steps go on without new input.
            if (requests_ == 0) return true;
            --requests_;
            waiting_ = Waiting::Nothing;
            if (options_.delayMs > 0) {
                waiting_ = Waiting::Time;
                until_ = now + std::chrono::milliseconds(options_.delayMs);
            }
            continue;
        case Waiting::Time:
            if (now < until_) return true;
            waiting_ = Waiting::Nothing;
            // Waiting::Time serves the answer delay, "wait" and the pause of a cut alike; a stored
            // rest marks the last case.
            if (restOfCut_) {
                const std::string rest = std::move(*restOfCut_);
                restOfCut_.reset();
                if (!SendLabelled(rest, "part 2 of 2")) return false;
            }
            continue;
        case Waiting::Confirmation:
            // Looked at before the deadline, so a confirmation that came in while the script was
            // busy, or just in time, still counts. When none comes the script carries on all the
            // same.
            if (confirmations_ > 0) {
                --confirmations_;
                waiting_ = Waiting::Nothing;
                continue;
            }
            if (now < until_) return true;
            PrintLine("no confirmation");
            waiting_ = Waiting::Nothing;
            continue;
        case Waiting::Nothing: break;
        }
        if (next_ >= script_.steps.size()) {
            PrintLine("end of script");
            waiting_ = Waiting::End;
            return true;
        }
        // next_ moves on before the step runs, so a step that starts a wait is not performed again
        // when Advance is next called.
        if (!Perform(script_.steps[next_++])) return false;
    }
}

// Waiting steps only set the state and the deadline here; the waiting itself happens in Run. False
// means that the connection is over.
bool Session::Perform(const ScriptStep& step) {
    using Kind = ScriptStep::Kind;
    switch (step.kind) {
    case Kind::ReadRequest: waiting_ = Waiting::Request; return true;
    case Kind::Write: return Write(step);
    case Kind::Wait:
        waiting_ = Waiting::Time;
        until_ = Clock::now() + std::chrono::milliseconds(step.ms.value_or(0));
        return true;
    case Kind::ExpectConfirmation:
        waiting_ = Waiting::Confirmation;
        until_ = Clock::now() + std::chrono::milliseconds(step.ms.value_or(options_.confirmWaitMs));
        return true;
    case Kind::Close:
        PrintLine("closing the connection");
        CloseSocket();
        return false;
    case Kind::HalfClose:
        if (sendingShutDown_) return true;
        PrintLine("shutting down the sending side, still reading");
        if (const int error = ShutDownSending(socket_); error != 0) {
            PrintLine("shutdown failed: " + ErrorText(error));
            return false;
        }
        sendingShutDown_ = true;
        nextHeartbeat_.reset(); // nothing more can go out on this connection
        return true;
    case Kind::Reset:
        PrintLine("resetting the connection");
        ResetAndClose(socket_);
        // ResetAndClose has closed the handle, so the destructor must not find it here.
        socket_ = kNoSocket;
        return false;
    }
    return true;
}

bool Session::Write(const ScriptStep& step) {
    std::string bytes;
    for (const WritePiece& piece : step.pieces) bytes += PieceBytes(piece, options_.terminalId);
    confirmations_ = 0; // a confirmation counts for what was written before it
    const std::string label = Label(step);
    if (!step.cutAt || bytes.size() < 2) return SendLabelled(bytes, label);
    // Both parts get at least one byte. Of 41 bytes, half gives 20 and 21, while a cut at 500 is
    // lowered to 40 and leaves 1.
    std::size_t cut = *step.cutAt == 0 ? bytes.size() / 2 : *step.cutAt;
    cut = std::min(cut, bytes.size() - 1);
    const std::string first = label.empty() ? "part 1 of 2" : label + ", part 1 of 2";
    if (!SendLabelled(bytes.substr(0, cut), first)) return false;
    // Advance sends the rest once the pause is over, so the session goes on reading from the
    // client meanwhile.
    restOfCut_ = bytes.substr(cut);
    waiting_ = Waiting::Time;
    until_ = Clock::now() + std::chrono::milliseconds(step.cutPauseMs);
    return true;
}

bool Session::SendLabelled(std::string_view bytes, const std::string& label) {
    const std::string shown = label.empty() ? std::string() : "(" + label + ") ";
    if (sendingShutDown_) {
        PrintLine("not sent, the sending side is shut down: " + shown + Notation(bytes));
        // Counts as success, so the steps after a half-close are still performed.
        return true;
    }
    PrintLine("send " + shown + Notation(bytes));
    return SendAll(bytes);
}

bool Session::SendAll(std::string_view bytes) {
    // One deadline covers the whole text, however many partial sends it takes. The stop socket
    // isn't watched in this loop, so a stop can be noticed that much later.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
    while (!bytes.empty()) {
        const IoResult sent = SendSome(socket_, bytes.data(), bytes.size());
        if (sent.status == IoStatus::Done) {
            bytes.remove_prefix(sent.bytes);
            continue;
        }
        if (sent.status != IoStatus::WouldBlock) {
            PrintLine("send failed: " + ErrorText(sent.error));
            return false;
        }
        // Rounded up, so that a remaining 0.4 ms is waited for as 1 ms and not taken for an
        // expired deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        SocketWait out{socket_, true};
        int error = 0;
        if (left <= 0 || WaitForSockets(&out, 1, static_cast<int>(left), error) == 0) {
            PrintLine("send failed: the client takes no data");
            return false;
        }
    }
    return true;
}

int Session::MillisecondsToNextEvent(Clock::time_point now) const {
    // The longest sleep when no timer is set. Waking without cause does no harm, as Run just goes
    // round again, and the cap keeps the result within an int.
    Clock::time_point next = now + std::chrono::hours(1);
    // In the other states until_ holds an old deadline or none, so it must not be looked at.
    if (waiting_ == Waiting::Time || waiting_ == Waiting::Confirmation) next = std::min(next, until_);
    if (nextHeartbeat_) next = std::min(next, *nextHeartbeat_);
    if (options_.idleMs > 0) next = std::min(next, lastHeard_ + std::chrono::milliseconds(options_.idleMs));
    if (next <= now) return 0;
    // Round up, so a wake-up never comes a hair before the event is due.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(wait);
}

bool Session::ReadFromClient() {
    char chunk[65536];
    const IoResult got = ReceiveSome(socket_, chunk, sizeof chunk);
    if (got.status == IoStatus::Done) {
        lastHeard_ = Clock::now();
        HandleBytes(std::string_view(chunk, got.bytes));
        return true;
    }
    // Nothing to read after all, which is not the end of the connection.
    if (got.status == IoStatus::WouldBlock) return true;
    if (got.status == IoStatus::Closed)
        PrintLine("connection closed by the client");
    else if (IsConnectionReset(got.error))
        PrintLine("connection reset by the client");
    else
        PrintLine("receive failed: " + ErrorText(got.error));
    if (buffer_.Size() > 0) PrintLine(std::to_string(buffer_.Size()) + " bytes of an incomplete frame discarded");
    return false;
}

void Session::HandleBytes(std::string_view bytes) {
    // The heartbeat stands outside any frame, so it is only looked for where
    // no frame has begun.
    while (buffer_.Size() == 0 && bytes.starts_with(kHeartbeat)) {
        PrintLine("recv heartbeat " + Notation(kHeartbeat));
        bytes.remove_prefix(kHeartbeat.size());
    }
    buffer_.Append(bytes);
    while (const auto frame = buffer_.NextFrame()) HandleFrame(*frame);
}

void Session::HandleFrame(const std::string& frame) {
    PrintLine("recv " + Notation(frame));
    const std::vector<std::string> faults = FrameMismatches(frame);
    for (const std::string& fault : faults) PrintLine("mismatch: " + Cp1250ToUtf8(fault));
    // Without the strict option the mismatches are only printed and the frame counts like any
    // other.
    if (!faults.empty() && options_.strict) {
        const char* what = IsRequest(frame)           ? ": no answer"
                           : IsAcknowledgement(frame) ? ": not taken as a confirmation"
                                                      : "";
        PrintLine(std::string("malformed frame ignored (--strict)") + what);
        return;
    }
    if (IsAcknowledgement(frame)) {
        PrintLine("confirmation received, identifier '" + Identifier(frame) + "'");
        ++confirmations_;
        return;
    }
    if (!IsRequest(frame)) {
        PrintLine("not a request, no answer");
        return;
    }
    // Not counted, since no later step could take the request.
    if (waiting_ == Waiting::End) {
        PrintLine("no answer: the script has ended");
        return;
    }
    // A request that arrives while the script is busy elsewhere stays counted until the next
    // read-request step.
    ++requests_;
}
