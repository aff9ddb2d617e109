#include "connection/receive_buffer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/frame.h"

namespace {
constexpr std::size_t npos = std::string::npos;
// Offset of the earliest ETX that can end a frame: a frame is at least
// FrameLayout::kOverhead bytes, STX included.
constexpr std::size_t kFirstEndOffset = FrameLayout::kOverhead - 1;

// The first STX or ETX in [from, to), or npos.
std::size_t FindStxOrEtx(const std::string& bytes, std::size_t from, std::size_t to) {
    const char* p = bytes.data();
    for (std::size_t i = from; i < to; ++i) {
        const char c = p[i];
        if (c == kSTX || c == kETX) return i;
    }
    return npos;
}
// Four hexadecimal digits, either case; none when any is not one.
std::optional<std::uint32_t> HexValue(std::string_view field) {
    if (field.size() != FrameLayout::kFieldBytes) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : field) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

// The bytes are a header and exactly the data its length field promises,
// with a CRC field that matches that data: a frame that lacks only its ETX.
bool CompleteByLength(std::string_view bytes) {
    if (bytes.size() < FrameLayout::kHeaderBytes) return false;
    const FrameView view(bytes);
    const std::optional<std::uint32_t> length = HexValue(view.LengthField());
    const std::optional<std::uint32_t> crc = HexValue(view.CrcField());
    if (!length || !crc || bytes.size() != FrameLayout::kHeaderBytes + *length) return false;
    return Crc16(std::string(bytes.substr(FrameLayout::kDataOffset))) == *crc;
}
} // namespace

void ReceiveBuffer::Append(std::string_view bytes) { buffer_.append(bytes); }

void ReceiveBuffer::Compact() {
    if (start_ == 0) return;
    buffer_.erase(0, start_);
    scannedTo_ = scannedTo_ > start_ ? scannedTo_ - start_ : 0;
    start_ = 0;
}

std::optional<std::string> ReceiveBuffer::NextFrame() {
    for (;;) {
        if (start_ >= buffer_.size() || buffer_[start_] != kSTX) {
            const std::size_t stx = buffer_.find(kSTX, start_);
            start_ = stx == npos ? buffer_.size() : stx;
            scannedTo_ = start_ + 1;
        }
        if (start_ >= buffer_.size()) {
            Compact();
            return std::nullopt;
        }

        // Search the frame's bytes after its STX, up to the longest frame.
        const std::size_t windowEnd = std::min(buffer_.size(), start_ + kLimit);
        std::size_t at = std::max(scannedTo_, start_ + 1);
        std::size_t end = npos;
        std::size_t restart = npos;
        while (at < windowEnd) {
            const std::size_t hit = FindStxOrEtx(buffer_, at, windowEnd);
            if (hit == npos) {
                at = windowEnd;
                break;
            }
            if (buffer_[hit] == kSTX) {
                restart = hit;
                break;
            }
            if (hit - start_ >= kFirstEndOffset) {
                end = hit + 1;
                break;
            }
            at = hit + 1; // an ETX inside the header ends nothing
        }

        if (end != npos) {
            std::string frame = buffer_.substr(start_, end - start_);
            start_ = end;
            scannedTo_ = end;
            if (start_ >= buffer_.size() - start_) Compact();
            return frame;
        }
        if (restart != npos) {
            start_ = restart;
            scannedTo_ = restart + 1;
            continue;
        }
        scannedTo_ = at;
        if (windowEnd - start_ < kLimit) {
            // The read ended after a frame that is whole by its length and
            // CRC but lacks its ETX: it is complete, and handed on with the
            // ETX it lacked, so it reads like any other frame. An ETX that
            // comes later is a stray byte.
            if (CompleteByLength(std::string_view(buffer_).substr(start_))) {
                std::string frame = buffer_.substr(start_);
                frame += kETX;
                start_ = buffer_.size();
                scannedTo_ = start_;
                ++completedByLength_;
                Compact();
                return frame;
            }
            // Not all here yet: wait for the next read.
            Compact();
            return std::nullopt;
        }
        // No end within the longest frame, and no STX in it either: give the
        // whole window up and go on after it.
        start_ = windowEnd;
        scannedTo_ = windowEnd;
    }
}

void ReceiveBuffer::Clear() {
    buffer_.clear();
    start_ = 0;
    scannedTo_ = 0;
}
