// The receive path on arbitrary byte streams: ReceiveBuffer cuts the stream
// into frames, ClassifyFrame judges each one, and TransactionAnswers decides
// which of them the program acts on. The input is
//   [stream length: 2 bytes] [stream] [padding: 4 bytes]
//   [frames to append: 1 byte] [each: 1 byte of kind, 1 byte of length, data]
//   [bytes before the request: 2 bytes] [read sizes ...]
// The padding inserts a long run of one byte into the stream, so that small
// inputs reach the buffer's limit; the read sizes say where the stream is
// split into reads (the rest goes in one last read). The stream's first
// bytes, as many as the third field says (at most all), arrive before the
// request has gone out. The appended frames are well formed (length and CRC
// right), each an answer, an acknowledgement or an approval, and the kind
// byte may leave out its ETX, so frames that are complete by their length
// alone come next to others, to noise, and to reads that end anywhere.
//
// Properties:
// - the frames, their verdicts and the bytes left waiting are the same
//   whether the stream arrives in one read or split anywhere, frames
//   without their ETX included;
// - bytes that arrive before the request has gone out never decide, and
//   leave no trace in what is judged after it;
// - once an approval's confirmation has been handed over, nothing that
//   arrives later is acted on or changes the decision;
// - after every read has been drained, the buffer holds at most its limit;
// - every frame runs from an STX to the first ETX at or after its 38th byte,
//   holds no other STX, and the frames appear in the stream in order
//   without overlapping;
// - ClassifyFrame's verdict follows its own rules, also on whole reads;
// - the unattended run's outcome and the confirmations it sends (with the
//   identifiers they carry) are the same however the stream was split;
// - a decision changes only from a decline (or an unreadable code) to
//   "answers differ", when an approval follows, and from there never;
// - on a reversal's connection (the input may name an approval's code as
//   the one undone, and repeat that approval) no approval carrying that code
//   is acted on, confirmed or decides;
// - a second approval (another code after the approval that decided) comes
//   only after an approval decided, names another code than it and than the
//   one undone, is never acted on, and is the first of them however the
//   stream was split or read again.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection/receive_buffer.h"
#include "connection/transaction_answers.h"
#include "protocol/frame.h"
#include "protocol/responses.h"

namespace {

void Require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property does not hold: %s\n", property);
        std::abort();
    }
}

void CheckVerdict(std::string_view frame, const FrameVerdict& v) {
    Require((v.kind == FrameKind::Short) == (frame.size() < FrameLayout::kOverhead), "short exactly below 38 bytes");
    if (v.kind == FrameKind::Acknowledgement || v.kind == FrameKind::Ignored) {
        Require(frame.size() == FrameLayout::kOverhead, "only a frame without data is an acknowledgement or ignored");
    }
    if (v.kind == FrameKind::Acknowledgement) {
        Require(v.terminalId == frame.substr(FrameLayout::kTerminalIdOffset, FrameLayout::kTerminalIdBytes),
                "an acknowledgement's identifier is bytes 6 to 13");
    }
    const bool codeField = frame.find(std::string{kFS, 'R'}) != std::string_view::npos;
    if (frame.size() > FrameLayout::kOverhead) {
        Require(v.kind == (codeField ? FrameKind::FinalAnswer : FrameKind::Status),
                "a frame with data is an answer exactly when it holds a response code field");
    }
    if (v.kind == FrameKind::FinalAnswer) {
        Require(codeField, "only a frame with a response code field is a verdict");
        Require(v.success == (v.responseCode < kFirstFailureCode), "success exactly below 50");
        Require(v.success || !v.authorization, "no authorization code from a failed answer");
    } else {
        Require(!v.success && !v.authorization && v.responseCode == kNoResponseCode,
                "only a final answer carries an outcome");
    }
}

// What the program does with one transaction's reads, as the form acts on
// them: the identifier from acknowledgements, and the first final answer,
// confirmed with the identifier known at that moment when it succeeds. The
// confirmation is handed over wholly unless `confirmationFails`.
struct Decision {
    TransactionDecision decision = TransactionDecision::Open;
    std::int32_t code = kNoResponseCode;
    std::vector<std::string> confirmations; // identifiers carried
    bool approved = false;
    std::optional<std::string> authorization;
    bool second = false; // a second approval was kept
    std::optional<std::string> secondAuthorization;
    bool operator==(const Decision&) const = default;
};

struct Outcome {
    std::vector<std::string> frames;
    std::size_t left = 0;
    std::size_t completedByLength = 0; // frames completed by their length, without an ETX
};

// Cuts `stream` into reads: the sizes given, while bytes are left, then the
// rest in one last read.
std::vector<std::string_view> Reads(std::string_view stream, const std::vector<std::size_t>& sizes) {
    std::vector<std::string_view> reads;
    std::size_t at = 0;
    for (const std::size_t n : sizes) {
        if (at >= stream.size()) break;
        const std::size_t take = std::min(n, stream.size() - at);
        reads.push_back(stream.substr(at, take));
        at += take;
    }
    reads.push_back(stream.substr(at));
    return reads;
}

// Feeds the reads one by one and drains the buffer after each, as the socket
// component does on every data event.
Outcome Receive(std::string_view stream, const std::vector<std::size_t>& sizes) {
    ReceiveBuffer buffer;
    Outcome out;
    const std::vector<std::string_view> reads = Reads(stream, sizes);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        buffer.Append(reads[i]);
        while (auto frame = buffer.NextFrame()) out.frames.push_back(std::move(*frame));
        Require(buffer.Size() <= ReceiveBuffer::kLimit, "the buffer stays within its limit");
    }
    out.completedByLength = buffer.CompletedByLength();
    out.left = buffer.Size();
    return out;
}

// One transaction: `before` arrives before the request goes out, `after`
// once it has, each cut into reads at the same sizes.
Decision Transact(std::string_view before, std::string_view after, const std::vector<std::size_t>& sizes,
                  bool confirmationFails, const std::optional<std::string>& undoing) {
    TransactionAnswers answers;
    answers.Undoing(undoing);
    answers.ConnectionOpening();
    for (const std::string_view read : Reads(before, sizes)) {
        Require(answers.Read(read).empty(), "bytes before the request are never acted on");
        Require(answers.Decision() == TransactionDecision::Open, "bytes before the request never decide");
    }
    answers.RequestHandedOver();

    Decision d;
    std::string termId;
    for (const std::string_view read : Reads(after, sizes)) {
        const std::vector<FrameVerdict> act = answers.Read(read);
        for (const FrameVerdict& v : act) {
            Require(!undoing || !v.success || v.authorization != undoing,
                    "the approval being undone is never acted on again");
            if (v.repeated) {
                // The deciding approval again: confirmed once more, nothing changes.
                Require(d.decision != TransactionDecision::Open && v.success && v.kind == FrameKind::FinalAnswer,
                        "only an approval after a deciding approval is repeated");
                Require(d.approved && v.authorization == d.authorization && v.responseCode == d.code,
                        "a repeat is the deciding approval's answer");
                d.confirmations.push_back(termId);
                answers.ConfirmationHandedOver(!confirmationFails);
                Require(answers.Decision() == d.decision, "a repeat changes no decision");
                continue;
            }
            Require(d.decision == TransactionDecision::Open, "nothing is judged after the deciding answer");
            if (v.kind == FrameKind::Acknowledgement) termId = v.terminalId;
            if (v.kind != FrameKind::FinalAnswer) continue;
            d.code = v.responseCode;
            d.approved = v.success;
            d.authorization = v.authorization;
            if (v.success) {
                d.confirmations.push_back(termId);
                answers.ConfirmationHandedOver(!confirmationFails);
            }
            d.decision = answers.Decision();
            Require(d.decision != TransactionDecision::Open, "a judged final answer decides");
        }
        if (answers.Decision() != d.decision) {
            // Only an approval after a decline changes it, once.
            Require(
                (d.decision == TransactionDecision::Declined || d.decision == TransactionDecision::CodeUnreadable) &&
                    answers.Decision() == TransactionDecision::AnswersDiffer,
                "a decision changes only from a decline to answers that differ");
            // Off a reversal's connection nothing is undone: an approval
            // without an authorization code (no "F" field) is then as much
            // an answer that differs as any other, and comparing its missing
            // code with the missing code undone would wrongly call it the
            // undone approval.
            Require(answers.UnconfirmedApproval() && answers.UnconfirmedApproval()->success &&
                        (!undoing || answers.UnconfirmedApproval()->authorization != undoing),
                    "answers differ by an approval that is not the one undone");
            d.decision = answers.Decision();
        }
    }
    Require(answers.Decision() == d.decision, "the decision is the one taken when the answers were judged");
    if (const std::optional<FrameVerdict>& second = answers.SecondApproval()) {
        Require(d.approved, "a second approval comes only after an approval that decided");
        Require(second->kind == FrameKind::FinalAnswer && second->success, "a second approval is an approval");
        Require(second->authorization != d.authorization, "a second approval names another code");
        Require(!undoing || second->authorization != undoing, "the approval being undone is no second approval");
        d.second = true;
        d.secondAuthorization = second->authorization;
    }
    if (d.decision != TransactionDecision::Open) {
        // Whatever the connection brings afterwards changes nothing but a
        // decline into answers that differ.
        const TransactionDecision decided = d.decision;
        answers.ConfirmationHandedOver(confirmationFails);
        for (const FrameVerdict& v : answers.Read(after))
            Require(v.repeated, "after the decision only the deciding approval's repeats are acted on");
        const bool differs =
            (decided == TransactionDecision::Declined || decided == TransactionDecision::CodeUnreadable) &&
            answers.Decision() == TransactionDecision::AnswersDiffer;
        Require(answers.Decision() == decided || differs, "a decision never changes");
        if (d.second)
            Require(answers.SecondApproval() && answers.SecondApproval()->authorization == d.secondAuthorization,
                    "the second approval kept is the first of them");
    }
    if (undoing && d.approved) Require(d.authorization != undoing, "the approval being undone never decides");
    return d;
}

// A frame with its length and CRC right, as the terminal writes one: an
// acknowledgement, an approval, a decline or other data, with or without
// its ETX, as the kind byte says.
std::string WellFormedFrame(FuzzedDataProvider& input) {
    const auto kind = input.ConsumeIntegral<std::uint8_t>();
    std::string data = input.ConsumeBytesAsString(input.ConsumeIntegral<std::uint8_t>());
    switch ((kind >> 1) % 4) {
    case 0: data.clear(); break; // an acknowledgement
    case 1: data = std::string{kFS, 'R', '0', '0', '0', kFS, 'F'} + data; break;
    case 2: data = std::string{kFS, 'R', '0', '5', '1'} + data; break;
    default: break;
    }
    const std::string crc = data.empty() ? "A5A5" : HexField(Crc16(data));
    std::string frame = BuildFrame("TERM0001", HexField(static_cast<std::uint32_t>(data.size())), crc, data,
                                   FrameTime{2014, 5, 26, 12, 43, 28})
                            .bytes;
    if (kind & 1) frame.pop_back();
    return frame;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::string stream = input.ConsumeBytesAsString(input.ConsumeIntegral<std::uint16_t>());
    {
        // Up to twice the limit, so both a frame at the limit and a resync are reachable.
        const auto padding = input.ConsumeIntegralInRange<std::uint32_t>(0, 2 * ReceiveBuffer::kLimit + 2);
        const char byte = input.ConsumeIntegral<char>();
        if (padding > 0) {
            const std::size_t where = input.ConsumeIntegralInRange<std::size_t>(0, stream.size());
            stream.insert(where, padding, byte);
        }
    }
    std::vector<std::string> appended;
    for (int n = input.ConsumeIntegralInRange<int>(0, 8); n > 0 && input.remaining_bytes() > 0; --n)
        appended.push_back(WellFormedFrame(input));
    // A reversal's connection: the code of the first appended approval is
    // the one undone, and that approval may come again, the same bytes,
    // anywhere among the frames.
    std::optional<std::string> undoing;
    if (input.ConsumeBool()) {
        for (const std::string& frame : appended) {
            const FrameVerdict v = ClassifyFrame(frame);
            if (v.kind != FrameKind::FinalAnswer || !v.success || !v.authorization) continue;
            undoing = v.authorization;
            for (int again = input.ConsumeIntegralInRange<int>(0, 3); again > 0; --again) {
                const std::size_t where = input.ConsumeIntegralInRange<std::size_t>(0, appended.size());
                appended.insert(appended.begin() + static_cast<std::ptrdiff_t>(where), frame);
            }
            break;
        }
    }
    for (const std::string& frame : appended) stream += frame;
    const std::size_t beforeRequest = std::min<std::size_t>(input.ConsumeIntegral<std::uint16_t>(), stream.size());
    std::vector<std::size_t> reads;
    std::size_t planned = 0;
    while (input.remaining_bytes() > 0 && planned < stream.size()) {
        const std::size_t n = input.ConsumeIntegralInRange<std::size_t>(0, stream.size() - planned);
        reads.push_back(n);
        planned += n;
    }

    const Outcome whole = Receive(stream, {});
    const Outcome split = Receive(stream, reads);
    Require(split.frames == whole.frames, "the frames do not depend on how the stream was split");
    Require(split.left == whole.left, "the bytes left waiting do not depend on the split");

    const std::string_view before = std::string_view(stream).substr(0, beforeRequest);
    const std::string_view after = std::string_view(stream).substr(beforeRequest);
    for (const bool confirmationFails : {false, true}) {
        const Decision withLeftover = Transact(before, after, reads, confirmationFails, undoing);
        const Decision alone = Transact({}, after, reads, confirmationFails, undoing);
        Require(withLeftover == alone, "bytes before the request leave no trace");
        Require(alone == Transact({}, after, {}, confirmationFails, undoing),
                "the outcome and its confirmations do not depend on the split");
        if (confirmationFails) {
            Require(alone.decision != TransactionDecision::Approved,
                    "an approval whose confirmation was not handed over is no success");
        }
    }

    std::size_t searchFrom = 0;
    std::size_t byLengthSeen = 0;
    for (std::size_t i = 0; i < whole.frames.size(); ++i) {
        const std::string& frame = whole.frames[i];
        Require(frame.size() >= FrameLayout::kOverhead, "a frame holds at least a header and ETX");
        Require(frame.front() == kSTX && frame.back() == kETX, "a frame runs from STX to ETX");
        Require(frame.find(kSTX, 1) == std::string::npos, "a frame holds no second STX");
        Require(frame.find(kETX, FrameLayout::kOverhead - 1) == frame.size() - 1,
                "a frame ends at its first ETX from the 38th byte on");
        Require(frame.size() <= ReceiveBuffer::kLimit, "no frame is longer than the limit");
        // A frame that lacked its ETX is handed on with one: where the stream
        // holds its bytes without an ETX after them, it was complete by its
        // length field and CRC.
        const std::string_view withoutEtx = std::string_view(frame).substr(0, frame.size() - 1);
        const FrameView view(frame);
        const bool wholeByLength =
            view.Data().size() == std::strtoul(std::string(view.LengthField()).c_str(), nullptr, 16) &&
            Crc16(std::string(view.Data())) == std::strtoul(std::string(view.CrcField()).c_str(), nullptr, 16);
        std::size_t at = stream.find(withoutEtx, searchFrom);
        bool byLength = false;
        for (; at != std::string::npos; at = stream.find(withoutEtx, at + 1)) {
            const std::size_t etxAt = at + withoutEtx.size();
            if (etxAt < stream.size() && stream[etxAt] == kETX) break;
            if (wholeByLength) {
                byLength = true;
                break;
            }
        }
        Require(at != std::string::npos, "frames appear in the stream in order, each ended by its ETX or its length");
        searchFrom = at + withoutEtx.size() + (byLength ? 0 : 1);
        if (byLength) ++byLengthSeen;
        CheckVerdict(frame, ClassifyFrame(frame));
    }
    Require(whole.left <= stream.size() - searchFrom, "only bytes after the last frame are left waiting");
    Require(byLengthSeen == whole.completedByLength, "every frame without its ETX was counted");

    // A whole read judged alone, as the handler would without the buffer.
    CheckVerdict(stream, ClassifyFrame(stream));
    return 0;
}
