// CRC-16 of frame data: width 16, polynomial 0x1021, initial value 0, input and
// result not reflected, no final XOR (CRC-16/XMODEM, check value 0x31C3 for
// "123456789"). Crc16Update is the augmented table form: bytes enter at the low
// end, so the register holds the CRC only after two zero bytes went through.
#pragma once

#include <cstdint>
#include <string>

extern const std::uint16_t Crc16Table[256];

// Runs the update step over count bytes of block; count 0 returns start.
std::uint16_t Crc16Update(std::uint16_t start, const unsigned char* block, std::int32_t count);

// Sets value to the CRC of a non-empty text and returns true; leaves value
// alone for an empty text (true) and for a text over 65,536 bytes (false).
bool Crc16Calc(const std::string& text, std::uint16_t& value);
