#include "connection/received_log.h"

#include "protocol/frame.h"
#include "protocol/notation.h"
#include "protocol/responses.h"

namespace {
constexpr std::string_view kLeftOutStart = "(";
constexpr std::string_view kLeftOutEnd = " bytes outside frames not logged)";
constexpr std::string_view kFramesLeftOutEnd = " frames not logged)";

std::string CountLine(unsigned long long count, std::string_view end) {
    return "server> " + std::string(kLeftOutStart) + std::to_string(count) + std::string(end);
}

std::optional<unsigned long long> CountOf(std::string_view text, std::string_view end) {
    if (!text.starts_with(kLeftOutStart) || !text.ends_with(end)) return std::nullopt;
    const std::string_view digits = text.substr(kLeftOutStart.size(), text.size() - kLeftOutStart.size() - end.size());
    if (digits.empty() || digits.size() > 19) return std::nullopt;
    unsigned long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long long>(c - '0');
    }
    return value;
}
} // namespace

void ReceivedLog::Piece(std::vector<std::string>& lines, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, kLogPieceBytes);
        lines.push_back("server> " + KonvertOneToOne(piece));
        bytes.remove_prefix(piece.size());
    }
}

bool ReceivedLog::KeepHeld() {
    const FrameVerdict verdict = ClassifyFrame(held_);
    holding_ = false;
    if (verdict.kind == FrameKind::Acknowledgement && acksKept_ < kAnswersKeptPerRequest) {
        ++acksKept_;
        return true;
    }
    if (verdict.kind == FrameKind::FinalAnswer && finalsKept_ < kAnswersKeptPerRequest) {
        ++finalsKept_;
        return true;
    }
    ++framesLeftOut_;
    return false;
}

std::vector<std::string> ReceivedLog::Lines(std::string_view bytes) {
    std::vector<std::string> lines;
    if (bytes.empty()) {
        lines.emplace_back("server> ");
        return lines;
    }
    // The bytes to be logged together, in order; what was left out before
    // them is counted first, in its own lines. A frame is told as the
    // receive buffer tells it, erring towards logging: from an STX to an ETX
    // that is at least its 38th byte, or until it is longer than any frame.
    std::string run;
    const auto logged = [&](std::string_view more) {
        if (leftOut_ > 0 || framesLeftOut_ > 0) {
            Piece(lines, run);
            run.clear();
            CountLines(lines);
        }
        run.append(more);
    };
    for (const char c : bytes) {
        if (c == kSTX) {
            // A held frame cut short by a new STX may still have been whole
            // by its length: an answer among such is logged all the same.
            if (inFrame_ && holding_ && KeepHeld()) logged(held_);
            inFrame_ = true;
            frameBytes_ = 1;
            holding_ = framesLogged_ >= frameBound_;
            held_.clear();
            if (holding_) {
                held_.push_back(c);
            } else {
                logged(std::string_view(&c, 1));
                ++framesLogged_;
            }
            continue;
        }
        if (inFrame_) {
            ++frameBytes_;
            if (holding_) {
                held_.push_back(c);
            } else {
                logged(std::string_view(&c, 1));
                ++framesLogged_;
            }
            if ((c == kETX && frameBytes_ >= FrameLayout::kOverhead) || frameBytes_ > FrameLayout::kMaxFrameBytes) {
                inFrame_ = false;
                if (holding_ && KeepHeld()) logged(held_);
                holding_ = false;
                held_.clear();
            }
            continue;
        }
        if (noiseLogged_ < noiseBound_) {
            ++noiseLogged_;
            logged(std::string_view(&c, 1));
            continue;
        }
        ++leftOut_;
    }
    Piece(lines, run);
    return lines;
}

void ReceivedLog::CountLines(std::vector<std::string>& lines) {
    if (leftOut_ > 0) lines.push_back(CountLine(leftOut_, kLeftOutEnd));
    if (framesLeftOut_ > 0) lines.push_back(CountLine(framesLeftOut_, kFramesLeftOutEnd));
    leftOut_ = framesLeftOut_ = 0;
}

std::vector<std::string> ReceivedLog::Flush() {
    std::vector<std::string> lines;
    if (inFrame_ && holding_) {
        // Never finished: an answer (whole by its length, perhaps) is
        // logged, anything else counts with the frames left out.
        inFrame_ = false;
        if (KeepHeld()) {
            CountLines(lines);
            Piece(lines, held_);
        }
        held_.clear();
    }
    CountLines(lines);
    return lines;
}

std::optional<LeftOutCount> ReadLeftOutLine(std::string_view text) {
    if (const auto bytes = CountOf(text, kLeftOutEnd)) return LeftOutCount{*bytes, false};
    if (const auto frames = CountOf(text, kFramesLeftOutEnd)) return LeftOutCount{*frames, true};
    return std::nullopt;
}
