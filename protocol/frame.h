// Building frames, shared by the request builders, the answer handling and
// the receive buffer: STX, 37-byte header, data, ETX. The offsets of the
// header's parts are in protocol/frame_layout.h.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/frame_layout.h"

inline constexpr char kSTX = '\x02';
inline constexpr char kETX = '\x03';
inline constexpr char kFS = '\x1C';

// The local date and time a header is stamped with; the caller reads the
// clock, so building a frame stays a pure function of its inputs.
struct FrameTime {
    int year = 1970; // four digits
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..59
};

// CRC of a frame's data: 0 for empty data.
std::uint16_t Crc16(const std::string& data);

// Upper-case hexadecimal, zero-padded to at least four digits.
std::string HexField(std::uint32_t value);

// "yymmddhhnnss" of the given moment.
std::string TimeStamp(const FrameTime& now);

// Frame header in notation: "<STX>B001" + identifier (eight spaces when empty;
// its spaces literal, its other control bytes as tokens) + time stamp +
// "0000" + length field + CRC field, all unchecked.
std::string Telo(const std::string& identifier, const std::string& lengthField, const std::string& crcField,
                 const FrameTime& now);

// A frame the program builds: the bytes that go on the wire and the notation
// that the send field shows and the log keeps, from one reading of the
// clock. The bytes are never derived from the text, so nothing in a field
// value can turn into a control byte on the way out.
struct BuiltFrame {
    std::string text;  // Telo + Konvert(data) + "<ETX>"
    std::string bytes; // STX, header, data, ETX
};
BuiltFrame BuildFrame(const std::string& identifier, const std::string& lengthField, const std::string& crcField,
                      const std::string& data, const FrameTime& now);
