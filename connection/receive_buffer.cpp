#include "connection/receive_buffer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "protocol/frame.h"

namespace {
constexpr std::size_t npos = std::string::npos;
// Offset of the earliest ETX that can end a frame: a frame is at least
// FrameLayout::kOverhead bytes, STX included.
constexpr std::size_t kFirstEndOffset = FrameLayout::kOverhead - 1;

// The first STX or ETX in [from, to), or npos. Eight bytes are asked at a
// time whether any of them is either; the first marked byte is exact.
std::size_t FindStxOrEtx(const std::string& bytes, std::size_t from, std::size_t to) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const char* p = bytes.data();
    std::size_t i = from;
    for (; i < to && to - i >= 8; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + i, sizeof word);
        const std::uint64_t stx = word ^ (kOnes * static_cast<unsigned char>(kSTX));
        const std::uint64_t etx = word ^ (kOnes * static_cast<unsigned char>(kETX));
        const std::uint64_t marks = (((stx - kOnes) & ~stx) | ((etx - kOnes) & ~etx)) & kHighs;
        if (marks == 0) continue;
        std::size_t k = 0;
        if constexpr (std::endian::native == std::endian::little)
            k = static_cast<std::size_t>(std::countr_zero(marks) / 8);
        for (; k < 8; ++k) {
            const char c = p[i + k];
            if (c == kSTX || c == kETX) return i + k;
        }
    }
    for (; i < to; ++i) {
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

// Where the frame that starts at `start` ends by its length field: the
// offset just past the data the field promises, or npos while its header has
// not all arrived or its length field is not four hexadecimal digits.
std::size_t LengthEnd(const std::string& bytes, std::size_t start) {
    if (bytes.size() - start < FrameLayout::kHeaderBytes) return npos;
    const FrameView view(std::string_view(bytes).substr(start, FrameLayout::kHeaderBytes));
    const std::optional<std::uint32_t> length = HexValue(view.LengthField());
    return length ? start + FrameLayout::kHeaderBytes + *length : npos;
}

// The bytes are a header and exactly the data its length field promises,
// with a CRC field that matches that data: a frame that lacks only its ETX.
bool CrcMatches(std::string_view bytes) {
    const FrameView view(bytes);
    const std::optional<std::uint32_t> crc = HexValue(view.CrcField());
    return crc && Crc16(std::string(bytes.substr(FrameLayout::kDataOffset))) == *crc;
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
    std::string frame;
    if (!NextFrameInto(frame)) return std::nullopt;
    return frame;
}

bool ReceiveBuffer::NextFrameInto(std::string& frame) {
    for (;;) {
        if (start_ >= buffer_.size() || buffer_[start_] != kSTX) {
            const std::size_t stx = buffer_.find(kSTX, start_);
            start_ = stx == npos ? buffer_.size() : stx;
            scannedTo_ = start_ + 1;
            lengthTried_ = false;
        }
        if (start_ >= buffer_.size()) {
            Compact();
            return false;
        }

        // Search the frame's bytes after its STX, up to the longest frame,
        // and no further than where its length field says it ends (until
        // that end has been tried).
        const std::size_t windowEnd = std::min(buffer_.size(), start_ + kLimit);
        std::size_t at = std::max(scannedTo_, start_ + 1);
        const std::size_t byLength = lengthTried_ ? npos : LengthEnd(buffer_, start_);
        const std::size_t searchEnd = byLength != npos && byLength >= at ? std::min(windowEnd, byLength) : windowEnd;
        std::size_t end = npos;
        std::size_t restart = npos;
        while (at < searchEnd) {
            const std::size_t hit = FindStxOrEtx(buffer_, at, searchEnd);
            if (hit == npos) {
                at = searchEnd;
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

        if (end == npos && restart == npos && byLength != npos && at == byLength && byLength <= buffer_.size()) {
            // Every byte the length field promises is here, with no ETX or STX
            // among them. Followed by its ETX it is an ordinary frame; without
            // one, it is complete when its CRC matches, whatever comes next
            // and however the reads fell, and is handed on with the ETX it
            // lacked (an ETX that comes later is a stray byte). Otherwise the
            // length field was wrong, and the search goes on past it.
            if (byLength < buffer_.size() && buffer_[byLength] == kETX) {
                end = byLength + 1;
            } else if (CrcMatches(std::string_view(buffer_).substr(start_, byLength - start_))) {
                frame.assign(buffer_, start_, byLength - start_);
                frame += kETX;
                start_ = byLength;
                scannedTo_ = byLength;
                lengthTried_ = false;
                ++completedByLength_;
                if (start_ >= buffer_.size() - start_) Compact();
                return true;
            } else if (byLength < buffer_.size()) {
                lengthTried_ = true;
                scannedTo_ = at;
                continue;
            }
        }

        if (end != npos) {
            frame.assign(buffer_, start_, end - start_);
            start_ = end;
            scannedTo_ = end;
            lengthTried_ = false;
            if (start_ >= buffer_.size() - start_) Compact();
            return true;
        }
        if (restart != npos) {
            start_ = restart;
            scannedTo_ = restart + 1;
            lengthTried_ = false;
            continue;
        }
        scannedTo_ = at;
        if (windowEnd - start_ < kLimit) {
            // Not all here yet: wait for the next read.
            Compact();
            return false;
        }
        // No end within the longest frame, and no STX in it either: give the
        // whole window up and go on after it.
        start_ = windowEnd;
        scannedTo_ = windowEnd;
        lengthTried_ = false;
    }
}

void ReceiveBuffer::Clear() {
    buffer_.clear();
    start_ = 0;
    scannedTo_ = 0;
    lengthTried_ = false;
}
