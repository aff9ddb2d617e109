#include "connection/receive_buffer.h"

#include <algorithm>

#include "protocol/frame.h"

namespace {

constexpr std::size_t npos = std::string::npos;
constexpr std::size_t kLengthFieldDigits = 4;

std::optional<std::size_t> ReadLengthField(const char* field) {
    std::size_t value = 0;
    for (std::size_t k = 0; k < kLengthFieldDigits; ++k) {
        const char c = field[k];
        std::size_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::size_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::size_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::size_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

void ReceiveBuffer::Append(std::string_view bytes) {
    buffer_.append(bytes);
}

std::optional<std::string> ReceiveBuffer::NextFrame() {
    // Taking a frame only moves start_; the taken bytes are erased when they
    // outweigh what is left (so a read of many frames is not shifted once per
    // frame) and whenever no frame is ready, so that Size() then counts only
    // bytes still waiting.
    const auto compact = [this] {
        if (start_ == 0) {
            return;
        }
        buffer_.erase(0, start_);
        etxSearchFrom_ = etxSearchFrom_ > start_ ? etxSearchFrom_ - start_ : 0;
        start_ = 0;
    };

    for (;;) {
        // Whatever precedes an STX (a heartbeat, line noise) belongs to no frame.
        const std::size_t stx = buffer_.find(kSTX, start_);
        start_ = stx == npos ? buffer_.size() : stx;
        const std::size_t held = buffer_.size() - start_;
        if (held < kHeaderBytes) {
            compact();
            return std::nullopt;
        }

        // Where the frame ends (one past its ETX), or npos while it is not all here.
        std::size_t end = npos;
        bool searchEtx = true;
        if (const auto n = ReadLengthField(buffer_.data() + start_ + kLengthFieldOffset)) {
            const std::size_t total = kFrameOverhead + *n;
            if (held < total) {
                searchEtx = false; // the length is plausible: wait for the rest
            } else if (buffer_[start_ + total - 1] == kETX) {
                end = start_ + total;
                searchEtx = false;
            }
        }
        if (searchEtx) {
            // No frame is longer than the limit, so the search stops there and the
            // outcome does not depend on how much arrived in one read.
            const std::size_t from = std::max(start_ + kHeaderBytes, etxSearchFrom_);
            const std::size_t to = std::min(buffer_.size(), start_ + kLimit);
            const std::size_t etx =
                from < to ? std::string_view(buffer_).substr(from, to - from).find(kETX) : npos;
            if (etx != npos) {
                end = from + etx + 1;
            } else {
                etxSearchFrom_ = std::max(from, to);
            }
        }

        if (end != npos) {
            std::string frame = buffer_.substr(start_, end - start_);
            start_ = end;
            if (start_ >= buffer_.size() - start_) {
                compact();
            }
            return frame;
        }
        if (held <= kLimit) {
            compact();
            return std::nullopt;
        }
        // Too much without a frame: give up this STX and try the next one.
        const std::size_t next = buffer_.find(kSTX, start_ + 1);
        start_ = next == npos ? buffer_.size() : next;
    }
}

void ReceiveBuffer::Clear() {
    buffer_.clear();
    start_ = 0;
    etxSearchFrom_ = 0;
}
