// Where each part of a frame sits, counted in bytes from its STX, and a view
// that reads those parts out of a frame as it came off the connection.
//
//   0 STX | 1 "B001" | 5 terminal identifier (8) | 13 time stamp (12) |
//   25 "0000" | 29 length field (4) | 33 CRC field (4) | 37 data | ETX
#pragma once

#include <cstddef>
#include <string_view>

struct FrameLayout {
    static constexpr std::size_t kTagOffset = 1;
    static constexpr std::size_t kTagBytes = 4;
    static constexpr std::size_t kTerminalIdOffset = kTagOffset + kTagBytes;
    static constexpr std::size_t kTerminalIdBytes = 8;
    static constexpr std::size_t kTimeStampOffset = kTerminalIdOffset + kTerminalIdBytes;
    static constexpr std::size_t kTimeStampBytes = 12;
    // The fixed field, the length field and the CRC field are four characters each.
    static constexpr std::size_t kFieldBytes = 4;
    static constexpr std::size_t kFixedFieldOffset = kTimeStampOffset + kTimeStampBytes;
    static constexpr std::size_t kLengthFieldOffset = kFixedFieldOffset + kFieldBytes;
    static constexpr std::size_t kCrcFieldOffset = kLengthFieldOffset + kFieldBytes;
    // The header is everything before the data: STX up to the CRC field.
    static constexpr std::size_t kDataOffset = kCrcFieldOffset + kFieldBytes;
    static constexpr std::size_t kHeaderBytes = kDataOffset;
    // Header and ETX: the size of a frame without data.
    static constexpr std::size_t kOverhead = kHeaderBytes + 1;
    // Four hexadecimal digits of length field end at 0xFFFF.
    static constexpr std::size_t kMaxDataBytes = 0xFFFF;
    static constexpr std::size_t kMaxFrameBytes = kMaxDataBytes + kOverhead;
};

static_assert(FrameLayout::kTerminalIdOffset == 5 && FrameLayout::kTimeStampOffset == 13 &&
              FrameLayout::kFixedFieldOffset == 25 && FrameLayout::kLengthFieldOffset == 29 &&
              FrameLayout::kCrcFieldOffset == 33 && FrameLayout::kDataOffset == 37 && FrameLayout::kOverhead == 38);

// The fixed parts of one received frame, STX to last byte. Nothing is
// checked: a part that the frame is too short to hold comes out as the bytes
// that are there, possibly none, so a short or broken frame reads safely.
class FrameView {
public:
    explicit FrameView(std::string_view frame) : frame_(frame) {}

    // At least as long as a frame without data.
    bool HoldsHeader() const { return frame_.size() >= FrameLayout::kOverhead; }

    std::string_view Tag() const { return Part(FrameLayout::kTagOffset, FrameLayout::kTagBytes); }
    std::string_view TerminalId() const { return Part(FrameLayout::kTerminalIdOffset, FrameLayout::kTerminalIdBytes); }
    std::string_view TimeStamp() const { return Part(FrameLayout::kTimeStampOffset, FrameLayout::kTimeStampBytes); }
    std::string_view FixedField() const { return Part(FrameLayout::kFixedFieldOffset, FrameLayout::kFieldBytes); }
    std::string_view LengthField() const { return Part(FrameLayout::kLengthFieldOffset, FrameLayout::kFieldBytes); }
    std::string_view CrcField() const { return Part(FrameLayout::kCrcFieldOffset, FrameLayout::kFieldBytes); }
    // The bytes between the header and the last byte; none unless HoldsHeader().
    std::string_view Data() const {
        return HoldsHeader() ? frame_.substr(FrameLayout::kDataOffset, frame_.size() - FrameLayout::kOverhead)
                             : std::string_view();
    }

private:
    std::string_view Part(std::size_t offset, std::size_t bytes) const {
        return offset < frame_.size() ? frame_.substr(offset, bytes) : std::string_view();
    }

    std::string_view frame_;
};
