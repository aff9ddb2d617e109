#include "tools/termsim/session.h"

#include <algorithm>

#include "platform/cp1250.h"
#include "protocol/frame.h"
#include "tools/termsim/frame_check.h"
#include "tools/termsim/trace.h"

namespace {

// A client that does not take a few dozen bytes within this time is gone.
constexpr int kSendTimeoutMs = 2000;
constexpr std::string_view kHeartbeat = "\xFF\xFF";

bool IsAcknowledgement(const std::string& frame) {
    const FrameView view(frame);
    if (!view.HoldsHeader()) return false;
    std::string field(view.CrcField());
    for (char& c : field)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return field == "A5A5";
}

bool IsRequest(const std::string& frame) {
    const FrameView view(frame);
    if (!view.HoldsHeader()) return false;
    return view.Data().find(std::string{kFS, 'T'}) != std::string_view::npos;
}

std::string Identifier(const std::string& frame) { return Cp1250ToUtf8(FrameView(frame).TerminalId()); }

} // namespace

Session::Session(ToolSocket socket, const TermsimOptions& options, ToolSocket stop)
    : socket_(socket), options_(options), stop_(stop), lastHeard_(Clock::now()) {
    if (options_.heartbeatMs > 0) nextHeartbeat_ = lastHeard_ + std::chrono::milliseconds(options_.heartbeatMs);
}

Session::~Session() { CloseSocket(); }

void Session::CloseSocket() {
    CloseToolSocket(socket_);
    socket_ = kNoToolSocket;
}

bool Session::Run() {
    for (;;) {
        auto now = Clock::now();
        while (!steps_.empty() && steps_.front().due <= now) {
            const AnswerStep step = steps_.front().step;
            steps_.pop_front();
            if (!Perform(step)) return true;
        }
        if (confirmDeadline_ && *confirmDeadline_ <= now) {
            PrintLine("no confirmation");
            confirmDeadline_.reset();
        }
        if (nextHeartbeat_ && *nextHeartbeat_ <= now) {
            PrintLine("send heartbeat " + Notation(kHeartbeat));
            if (!SendAll(kHeartbeat)) return true;
            *nextHeartbeat_ += std::chrono::milliseconds(options_.heartbeatMs);
            if (*nextHeartbeat_ <= now) *nextHeartbeat_ = now + std::chrono::milliseconds(options_.heartbeatMs);
        }
        if (options_.idleMs > 0 && now - lastHeard_ >= std::chrono::milliseconds(options_.idleMs)) {
            PrintLine("closing the connection: nothing from the client for " + std::to_string(options_.idleMs) + " ms");
            return true;
        }

        SocketWait waits[2] = {{socket_}, {stop_}};
        int error = 0;
        const int ready = WaitForSockets(waits, 2, MillisecondsToNextEvent(Clock::now()), error);
        if (ready < 0) {
            PrintLine("poll failed: " + SocketErrorText(error));
            return true;
        }
        if (ready == 0) continue;
        if (waits[1].ready) {
            if (confirmDeadline_) PrintLine("no confirmation (stopped)");
            return false;
        }
        if (waits[0].ready && !ReadFromClient()) {
            if (confirmDeadline_) PrintLine("no confirmation (the connection ended)");
            return true;
        }
    }
}

int Session::MillisecondsToNextEvent(Clock::time_point now) const {
    Clock::time_point next = now + std::chrono::hours(1);
    if (!steps_.empty()) next = std::min(next, steps_.front().due);
    if (confirmDeadline_) next = std::min(next, *confirmDeadline_);
    if (nextHeartbeat_) next = std::min(next, *nextHeartbeat_);
    if (options_.idleMs > 0) next = std::min(next, lastHeard_ + std::chrono::milliseconds(options_.idleMs));
    if (next <= now) return 0;
    // Round up, so a wake-up never comes a hair before the event is due.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(wait);
}

bool Session::ReadFromClient() {
    char chunk[65536];
    const SocketIo got = ToolReceive(socket_, chunk, sizeof chunk);
    if (got.end == SocketEnd::Data) {
        lastHeard_ = Clock::now();
        HandleBytes(std::string_view(chunk, got.bytes));
        return true;
    }
    if (got.end == SocketEnd::WouldBlock) return true;
    if (got.end == SocketEnd::Closed)
        PrintLine("connection closed by the client");
    else if (got.end == SocketEnd::Reset)
        PrintLine("connection reset by the client");
    else
        PrintLine("receive failed: " + SocketErrorText(got.error));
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
    if (!faults.empty() && options_.strict) {
        const char* what = IsRequest(frame)           ? ": no answer"
                           : IsAcknowledgement(frame) ? ": not taken as a confirmation"
                                                      : "";
        PrintLine(std::string("malformed frame ignored (--strict)") + what);
        return;
    }
    if (IsAcknowledgement(frame)) {
        PrintLine("confirmation received, identifier '" + Identifier(frame) + "'");
        confirmDeadline_.reset();
        return;
    }
    if (!IsRequest(frame)) {
        PrintLine("not a request, no answer");
        return;
    }
    const auto steps = PlanAnswer(options_);
    if (steps.empty()) PrintLine(std::string("no answer (scenario ") + ScenarioName(options_.scenario) + ")");
    const auto now = Clock::now();
    for (const AnswerStep& step : steps) steps_.push_back({now + std::chrono::milliseconds(step.atMs), step});
}

bool Session::Perform(const AnswerStep& step) {
    switch (step.kind) {
    case AnswerStep::Kind::Write: {
        const std::string label = step.label.empty() ? std::string() : "(" + step.label + ") ";
        if (sendingShutDown_) {
            PrintLine("not sent, the sending side is shut down: " + label + Notation(step.bytes));
            return true;
        }
        PrintLine("send " + label + Notation(step.bytes));
        return SendAll(step.bytes);
    }
    case AnswerStep::Kind::ConfirmWait:
        confirmDeadline_ = Clock::now() + std::chrono::milliseconds(options_.confirmWaitMs);
        return true;
    case AnswerStep::Kind::Close:
        PrintLine("closing the connection");
        CloseSocket();
        return false;
    case AnswerStep::Kind::HalfClose:
        if (sendingShutDown_) return true;
        PrintLine("shutting down the sending side, still reading");
        if (const int error = ShutDownSending(socket_); error != 0) {
            PrintLine("shutdown failed: " + SocketErrorText(error));
            return false;
        }
        sendingShutDown_ = true;
        nextHeartbeat_.reset(); // nothing more can go out on this connection
        return true;
    case AnswerStep::Kind::Reset: {
        PrintLine("resetting the connection");
        ResetAndClose(socket_);
        socket_ = kNoToolSocket;
        return false;
    }
    }
    return true;
}

bool Session::SendAll(std::string_view bytes) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
    while (!bytes.empty()) {
        const SocketIo sent = ToolSend(socket_, bytes.data(), bytes.size());
        if (sent.end == SocketEnd::Data) {
            bytes.remove_prefix(sent.bytes);
            continue;
        }
        if (sent.end != SocketEnd::WouldBlock) {
            PrintLine("send failed: " + SocketErrorText(sent.error));
            return false;
        }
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
