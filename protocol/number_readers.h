// Readers for numbers typed into fields. They never fail: each stops at the
// first byte that does not fit and keeps what it has read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ScanIntResult {
    std::int32_t value = 0;
    int digits = 0; // digits read; 0 means the text held no number at all
};

// Signed 32-bit integer from the start of a text: spaces, one sign,
// "$"/"x"/"X"/"0x"/"0X" hexadecimal; the sign only when the whole text was read.
ScanIntResult ScanIntDetailed(std::string_view text);
std::int32_t ScanInt(std::string_view text);

// Decimal number with "." as the only point; on an early stop, the whole
// number of all mantissa digits read so far (no point, sign or exponent).
// A value beyond the range of a double comes back as +/-infinity.
double ScanFloat(std::string_view text);

// Amount text in whole hundredths ("-" and digits, no leading zeros), or no
// value when the amount is outside a double's range or reaches 10^17 hundredths.
std::optional<std::string> AmountToHundredths(std::string_view text);
