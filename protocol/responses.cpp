#include "protocol/responses.h"

#include <algorithm>

#include "protocol/frame.h"
#include "protocol/number_readers.h"

namespace {

constexpr std::size_t kMaxCodeBytes = 3; // keeps either base of the reader from overflowing

// The CRC field of a frame without data, with a-z folded to upper case.
std::string CrcField(const FrameView& frame) {
    std::string check(frame.CrcField());
    for (char& c : check) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return check;
}

// Offset of the first FS followed by the tag, or npos.
std::size_t FindField(std::string_view frame, char tag) {
    const char pair[] = {kFS, tag};
    return frame.find(std::string_view(pair, 2));
}

// `unreadable` tells a field without a readable code from a code of 400.
std::int32_t ResponseCode(std::string_view frame, bool& unreadable) {
    unreadable = true;
    const std::size_t at = FindField(frame, 'R');
    if (at == std::string_view::npos) {
        return kNoResponseCode;
    }
    const std::size_t codeStart = at + 2;
    // One byte after the "R" is too little to count as a code.
    if (frame.size() < codeStart + 2) {
        return kNoResponseCode;
    }
    const std::size_t codeBytes = std::min(kMaxCodeBytes, frame.size() - codeStart);
    const ScanIntResult read = ScanIntDetailed(frame.substr(codeStart, codeBytes));
    // A field with no digit in it says nothing about the outcome, and reading
    // it as 0 would report a failure as success.
    if (read.digits == 0) {
        return kNoResponseCode;
    }
    unreadable = false;
    return read.value;
}

// The code after FS "F", ended by the next FS or, failing that, the next ETX;
// an unterminated field gives nothing rather than a guess.
std::optional<std::string> Authorization(std::string_view frame) {
    const std::size_t at = FindField(frame, 'F');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view rest = frame.substr(at + 2);
    std::size_t end = rest.find(kFS);
    if (end == std::string_view::npos) {
        end = rest.find(kETX);
    }
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(rest.substr(0, end));
}

} // namespace

FrameVerdict ClassifyFrame(std::string_view frame) {
    FrameVerdict verdict;
    const FrameView view(frame);
    if (!view.HoldsHeader()) {
        verdict.kind = FrameKind::Short;
        return verdict;
    }

    // Only a frame without data carries a marker in its CRC field. A frame
    // with data is an answer whatever its last bytes are: an authorization
    // code ending in "0000" or "A5A5" must not hide an approval.
    if (frame.size() == FrameLayout::kOverhead) {
        const std::string check = CrcField(view);
        if (check == "A5A5") {
            verdict.kind = FrameKind::Acknowledgement;
            verdict.terminalId = std::string(view.TerminalId());
            return verdict;
        }
        if (check == "0000") {
            verdict.kind = FrameKind::Ignored;
            return verdict;
        }
    }

    // Only a response code field makes a verdict; a field in which no digit
    // can be read still does, as a failure.
    if (FindField(frame, 'R') == std::string_view::npos) {
        verdict.kind = FrameKind::Status;
        return verdict;
    }
    verdict.kind = FrameKind::FinalAnswer;
    bool unreadable = false;
    verdict.responseCode = ResponseCode(frame, unreadable);
    verdict.codeUnreadable = unreadable;
    verdict.success = verdict.responseCode < kFirstFailureCode;
    if (verdict.success) {
        verdict.authorization = Authorization(frame);
    }
    return verdict;
}
