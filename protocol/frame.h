// Frame layout shared by the request builders, the answer handling and the
// receive buffer: STX, 37-byte header, data, ETX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock.h"

inline constexpr char kSTX = '\x02';
inline constexpr char kETX = '\x03';
inline constexpr char kFS = '\x1C';

inline constexpr std::size_t kHeaderBytes = 37;      // STX up to the CRC field
inline constexpr std::size_t kFrameOverhead = 38;    // header plus ETX
inline constexpr std::size_t kLengthFieldOffset = 29; // four hex digits
inline constexpr std::size_t kMaxDataBytes = 65535;

// CRC of a frame's data: 0 for empty data.
std::uint16_t Crc16(const std::string& data);

// Upper-case hexadecimal, zero-padded to at least four digits.
std::string HexField(std::uint32_t value);

// "yymmddhhnnss" of the given moment.
std::string TimeStamp(const LocalDateTime& now);

// Frame header in notation: "<STX>B001" + identifier (eight spaces when empty;
// its spaces literal, its other control bytes as tokens) + time stamp +
// "0000" + length field + CRC field, all unchecked.
std::string Telo(const std::string& identifier, const std::string& lengthField,
                 const std::string& crcField, const LocalDateTime& now);

// A frame the program builds: the bytes that go on the wire and the notation
// that the send field shows and the log keeps, from one reading of the
// clock. The bytes are never derived from the text, so nothing in a field
// value can turn into a control byte on the way out.
struct BuiltFrame {
    std::string text;  // Telo + Konvert(data) + "<ETX>"
    std::string bytes; // STX, header, data, ETX
};
BuiltFrame BuildFrame(const std::string& identifier, const std::string& lengthField,
                      const std::string& crcField, const std::string& data, const LocalDateTime& now);
