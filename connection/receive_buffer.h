// Bytes read from the terminal, cut into frames. A read is not a frame: the
// stream may split a frame over reads or carry several frames in one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class ReceiveBuffer {
public:
    // A buffer that grows past this without a complete frame is resynchronised.
    static constexpr std::size_t kLimit = 65535 + 38;

    void Append(std::string_view bytes);
    // The next complete frame, removed from the buffer; none while incomplete.
    std::optional<std::string> NextFrame();
    void Clear();
    std::size_t Size() const { return buffer_.size(); }

private:
    std::string buffer_;
    // Frames are taken by moving start_ forward; the taken bytes are erased in
    // one go later, so a read carrying many frames is not shifted once per frame.
    std::size_t start_ = 0;
    // No ETX lies between the current frame's data and this offset: a frame
    // whose end is searched byte by byte is not searched again from its start
    // on every read.
    std::size_t etxSearchFrom_ = 0;
};
