// Bytes read from the terminal, cut into frames. A read is not a frame: the
// stream may split a frame over reads or carry several frames in one.
//
// The rule is decided by the bytes alone, so it cannot depend on how the
// stream was cut into reads: a frame starts at an STX and ends at the first
// ETX that is at least its 38th byte (the smallest frame, one without data,
// is 38 bytes). An STX before that end starts a new frame; the bytes before
// it are dropped. The length field is never looked at, so a terminal that
// writes a wrong one cannot make the program wait for bytes that never come.
// Bytes before an STX (heartbeats, noise) belong to no frame.
//
// One exception looks at the length field without ever waiting on it: when
// the bytes since an STX are a header and as many data bytes as its length
// field says, with no ETX or STX among them, a CRC field that matches them
// and no ETX right after them, that frame is complete though its ETX is
// missing. This is decided as soon as its last data byte is here, whatever
// follows (a new STX, other bytes, or nothing yet), so it too cannot depend
// on where a read ended.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/frame_layout.h"

class ReceiveBuffer {
public:
    // The longest frame (65,535 data bytes). An STX that has no end within
    // this many bytes is given up, and the search goes on after them.
    static constexpr std::size_t kLimit = FrameLayout::kMaxFrameBytes;

    void Append(std::string_view bytes);
    // The next complete frame, removed from the buffer; none while incomplete.
    std::optional<std::string> NextFrame();
    // The same into `frame`, whose room is kept for a reader of many frames:
    // false, with `frame` left as it was, while none is complete.
    bool NextFrameInto(std::string& frame);
    void Clear();
    std::size_t Size() const { return buffer_.size() - start_; }
    // How many frames so far were complete by their length, without an ETX.
    std::size_t CompletedByLength() const { return completedByLength_; }

private:
    void Compact();

    std::string buffer_;
    // Taken and dropped bytes end here; they are erased in one go later, so
    // a read carrying many frames is not shifted once per frame.
    std::size_t start_ = 0;
    // Where the frame that starts at start_ has been searched up to: a frame
    // arriving in many small reads is not searched again from its start.
    std::size_t scannedTo_ = 0;
    std::size_t completedByLength_ = 0;
    // The frame at start_ has been tried by its length field and was not
    // complete by it: its ETX is searched for past that end.
    bool lengthTried_ = false;
};
