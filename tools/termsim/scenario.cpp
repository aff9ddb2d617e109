#include "tools/termsim/scenario.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "app/frame_time.h"
#include "protocol/frame.h"

namespace {

// Long enough that a client reading as fast as it can gets the two writes in
// separate reads, short enough to keep tests quick.
constexpr int kSplitPauseMs = 100;

// Telo gives the header in notation; only its "<STX>" is not literal, so the
// identifier is never run through Dekonvert (an ID such as "<FS>ABCD" stays text).
std::string HeaderBytes(const std::string& terminalId, const std::string& lengthField, const std::string& crcField) {
    const std::string notation = Telo(terminalId, lengthField, crcField, FrameTimeNow());
    constexpr std::string_view kStxToken = "<STX>";
    return std::string(1, kSTX) + notation.substr(kStxToken.size());
}

int ResponseCode(const TermsimOptions& o) {
    if (o.code) return *o.code;
    return o.scenario == Scenario::Decline ? 51 : 0;
}

AnswerStep Write(int atMs, std::string bytes, std::string label = {}) {
    return {AnswerStep::Kind::Write, atMs, std::move(bytes), std::move(label)};
}

AnswerStep Mark(AnswerStep::Kind kind, int atMs) { return {kind, atMs, {}, {}}; }

// FS "R" + three digits, and FS "F" + the authorization code on approval.
std::string AnswerData(int code, const std::string& authCode, bool unreadableCode) {
    std::string data(1, kFS);
    data += 'R';
    if (unreadableCode) {
        data += "xyz";
    } else {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03d", code);
        data += digits;
    }
    // "xyz" keeps the authorization of the code it stands in for. The client
    // counts a field with no digit as no response code (400), a failure, so
    // it must neither confirm this answer nor take over its authorization.
    if (code < 50) {
        data += kFS;
        data += 'F';
        data += authCode;
    }
    return data;
}

} // namespace

std::string FrameBytes(const std::string& terminalId, const std::string& data) {
    return FrameBytes(terminalId, data, HexField(static_cast<std::uint32_t>(data.size())));
}

std::string FrameBytes(const std::string& terminalId, const std::string& data, const std::string& lengthField) {
    return HeaderBytes(terminalId, lengthField, HexField(Crc16(data))) + data + kETX;
}

std::string AcknowledgementFrame(const std::string& terminalId) {
    return HeaderBytes(terminalId, "0000", "A5A5") + kETX;
}

std::string FinalAnswerData(const TermsimOptions& o) {
    return AnswerData(ResponseCode(o), o.authCode, o.scenario == Scenario::BadCode);
}

std::string AbortedFrameFragment(const std::string& terminalId) {
    return HeaderBytes(terminalId, "", "").substr(0, FrameLayout::kTerminalIdOffset + terminalId.size());
}

std::vector<AnswerStep> PlanAnswer(const TermsimOptions& o) {
    using Kind = AnswerStep::Kind;
    const int t = o.delayMs;
    const std::string ack = AcknowledgementFrame(o.terminalId);
    const std::string final = FrameBytes(o.terminalId, FinalAnswerData(o));

    switch (o.scenario) {
    case Scenario::NoAnswer: return {};
    case Scenario::AckOnly: return {Write(t, ack)};
    case Scenario::CloseAfterAck: return {Write(t, ack), Mark(Kind::Close, t)};
    case Scenario::Reset: return {Mark(Kind::Reset, t)};
    case Scenario::Split: {
        std::size_t cut = o.splitAt ? static_cast<std::size_t>(*o.splitAt) : final.size() / 2;
        if (cut >= final.size()) cut = final.size() - 1;
        return {Write(t, ack), Write(t, final.substr(0, cut), "part 1 of 2"),
                Write(t + kSplitPauseMs, final.substr(cut), "part 2 of 2"), Mark(Kind::ConfirmWait, t + kSplitPauseMs)};
    }
    case Scenario::MergedAckFinal:
        return {Write(t, ack + final, "acknowledgement and final answer in one write"), Mark(Kind::ConfirmWait, t)};
    case Scenario::FinalThenAck:
        return {Write(t, final + ack, "final answer and acknowledgement in one write"), Mark(Kind::ConfirmWait, t)};
    case Scenario::FinalThenHalfClose:
        return {Write(t, ack), Write(t, final), Mark(Kind::ConfirmWait, t), Mark(Kind::HalfClose, t)};
    case Scenario::OverstatedLength: {
        // One more than the data, so the field overstates whatever the data's length.
        const std::string data = FinalAnswerData(o);
        const std::string overstated = HexField(static_cast<std::uint32_t>(data.size() + 1));
        return {Write(t, ack), Write(t, FrameBytes(o.terminalId, data, overstated), "length field " + overstated),
                Mark(Kind::ConfirmWait, t)};
    }
    case Scenario::TwoFinals: {
        const int opposite = ResponseCode(o) < 50 ? 51 : 0;
        const std::string second = FrameBytes(o.terminalId, AnswerData(opposite, o.authCode, false));
        return {Write(t, ack), Write(t, final + second, "two final answers in one write"), Mark(Kind::ConfirmWait, t)};
    }
    case Scenario::StrayFragment:
        return {Write(t, AbortedFrameFragment(o.terminalId), "aborted frame fragment"), Write(t, ack), Write(t, final),
                Mark(Kind::ConfirmWait, t)};
    case Scenario::Approve:
    case Scenario::Decline:
    case Scenario::BadCode: break;
    }
    return {Write(t, ack), Write(t, final), Mark(Kind::ConfirmWait, t)};
}
