// The receive path on arbitrary byte streams: ReceiveBuffer cuts the stream
// into frames, ClassifyFrame judges each one, and AnswerSequence decides
// which of them the unattended run acts on. The input is
//   [stream length: 2 bytes] [stream] [padding: 4 bytes] [read sizes ...]
// The padding inserts a long run of one byte into the stream, so that small
// inputs reach the buffer's limit; the read sizes say where the stream is
// split into reads (the rest goes in one last read).
//
// Properties:
// - the frames, their verdicts and the bytes left waiting are the same
//   whether the stream arrives in one read or split anywhere;
// - after every read has been drained, the buffer holds at most its limit;
// - every frame runs from an STX to the first ETX at or after its 38th byte,
//   holds no other STX, and the frames appear in the stream in order
//   without overlapping;
// - ClassifyFrame's verdict follows its own rules, also on whole reads;
// - the unattended run's outcome and the confirmations it sends (with the
//   identifiers they carry) are the same however the stream was split.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "connection/answer_sequence.h"
#include "connection/receive_buffer.h"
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
    if (frame.size() > FrameLayout::kOverhead) {
        Require(v.kind == FrameKind::FinalAnswer, "a frame with data is always an answer");
    }
    if (v.kind == FrameKind::FinalAnswer) {
        Require(v.success == (v.responseCode < kFirstFailureCode), "success exactly below 50");
        Require(v.success || !v.authorization, "no authorization code from a failed answer");
        if (frame.find(std::string{kFS, 'R'}) == std::string_view::npos) {
            Require(v.responseCode == kNoResponseCode, "no response code field gives 400");
        }
    } else {
        Require(!v.success && !v.authorization && v.responseCode == kNoResponseCode,
                "only a final answer carries an outcome");
    }
}

// What the unattended run does with the frames, as the form acts on them:
// the identifier from acknowledgements, and the first final answer, which
// is confirmed with the identifier known at that moment when it succeeds.
struct Decision {
    bool decided = false;
    std::int32_t code = kNoResponseCode;
    std::vector<std::string> confirmations; // identifiers carried
    bool operator==(const Decision&) const = default;
};

Decision Decide(const std::vector<std::string>& frames) {
    AnswerSequence answers(true);
    std::string termId;
    Decision d;
    for (const std::string& frame : frames) {
        const std::optional<FrameVerdict> v = answers.Judge(frame);
        if (!v) continue;
        Require(!d.decided, "nothing is judged after the deciding answer");
        if (v->kind == FrameKind::Acknowledgement) termId = v->terminalId;
        if (v->kind != FrameKind::FinalAnswer) continue;
        d.decided = true;
        d.code = v->responseCode;
        if (v->success) d.confirmations.push_back(termId);
    }
    return d;
}

struct Outcome {
    std::vector<std::string> frames;
    std::size_t left = 0;
};

// Feeds the reads one by one and drains the buffer after each, as the socket
// component does on every data event.
Outcome Receive(std::string_view stream, const std::vector<std::size_t>& reads) {
    ReceiveBuffer buffer;
    Outcome out;
    std::size_t at = 0;
    auto feed = [&](std::size_t n) {
        buffer.Append(stream.substr(at, n));
        at += n;
        while (auto frame = buffer.NextFrame()) out.frames.push_back(std::move(*frame));
        Require(buffer.Size() <= ReceiveBuffer::kLimit, "the buffer stays within its limit");
    };
    for (const std::size_t n : reads) feed(n);
    feed(stream.size() - at);
    out.left = buffer.Size();
    return out;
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

    Require(Decide(split.frames) == Decide(whole.frames),
            "the unattended outcome and its confirmations do not depend on the split");

    std::size_t searchFrom = 0;
    for (const std::string& frame : whole.frames) {
        Require(frame.size() >= FrameLayout::kOverhead, "a frame holds at least a header and ETX");
        Require(frame.front() == kSTX && frame.back() == kETX, "a frame runs from STX to ETX");
        Require(frame.find(kSTX, 1) == std::string::npos, "a frame holds no second STX");
        Require(frame.find(kETX, FrameLayout::kOverhead - 1) == frame.size() - 1,
                "a frame ends at its first ETX from the 38th byte on");
        Require(frame.size() <= ReceiveBuffer::kLimit, "no frame is longer than the limit");
        const std::size_t at = stream.find(frame, searchFrom);
        Require(at != std::string::npos, "frames appear in the stream in order");
        searchFrom = at + frame.size();
        CheckVerdict(frame, ClassifyFrame(frame));
    }
    Require(whole.left <= stream.size() - searchFrom, "only bytes after the last frame are left waiting");

    // A whole read judged alone, as the handler would without the buffer.
    CheckVerdict(stream, ClassifyFrame(stream));
    return 0;
}
