#include "connection/received_log.h"

#include "protocol/frame.h"
#include "protocol/notation.h"

namespace {
constexpr std::string_view kLeftOutStart = "(";
constexpr std::string_view kLeftOutEnd = " bytes outside frames not logged)";
} // namespace

void ReceivedLog::Piece(std::vector<std::string>& lines, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, kLogPieceBytes);
        lines.push_back("server> " + KonvertOneToOne(piece));
        bytes.remove_prefix(piece.size());
    }
}

std::vector<std::string> ReceivedLog::Lines(std::string_view bytes) {
    std::vector<std::string> lines;
    if (bytes.empty()) {
        lines.emplace_back("server> ");
        return lines;
    }
    // The bytes are cut where they change between logged and left out; a
    // frame is told as the receive buffer tells it, erring towards logging:
    // from an STX to an ETX that is at least its 38th byte, or until it is
    // longer than any frame.
    std::size_t runStart = 0; // of the bytes to be logged together
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const char c = bytes[k];
        if (c == kSTX) {
            if (!inFrame_ && leftOut_ > 0) {
                Piece(lines, bytes.substr(runStart, k - runStart));
                runStart = k;
                if (auto line = Flush()) lines.push_back(std::move(*line));
            }
            inFrame_ = true;
            frameBytes_ = 1;
            continue;
        }
        if (inFrame_) {
            ++frameBytes_;
            if ((c == kETX && frameBytes_ >= FrameLayout::kOverhead) || frameBytes_ > FrameLayout::kMaxFrameBytes)
                inFrame_ = false;
            continue;
        }
        if (noiseLogged_ < noiseBound_) {
            ++noiseLogged_;
            continue;
        }
        // Left out: what came before it in this read is logged first.
        Piece(lines, bytes.substr(runStart, k - runStart));
        runStart = k + 1;
        ++leftOut_;
    }
    Piece(lines, bytes.substr(runStart));
    return lines;
}

std::optional<std::string> ReceivedLog::Flush() {
    if (leftOut_ == 0) return std::nullopt;
    std::string line = "server> " + std::string(kLeftOutStart) + std::to_string(leftOut_) + std::string(kLeftOutEnd);
    leftOut_ = 0;
    return line;
}

std::optional<unsigned long long> ReadLeftOutLine(std::string_view text) {
    if (!text.starts_with(kLeftOutStart) || !text.ends_with(kLeftOutEnd)) return std::nullopt;
    const std::string_view digits =
        text.substr(kLeftOutStart.size(), text.size() - kLeftOutStart.size() - kLeftOutEnd.size());
    if (digits.empty() || digits.size() > 19) return std::nullopt;
    unsigned long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long long>(c - '0');
    }
    return value;
}
