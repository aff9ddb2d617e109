// Readers for numbers typed into fields. ScanInt, ScanFloat and
// AmountToHundredths never fail: each stops at the first byte that does not
// fit and keeps what it has read. The requests take their amounts only
// through ReadRequestAmount, which refuses a text that is not read whole.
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

// True when ScanFloat reads the text to its end as a number: leading spaces,
// one optional sign, digits with at most one "." (at least one digit), and
// optionally "e" or "E", a sign and digits. Only then does its value carry
// the point, the sign and the exponent.
bool ScanFloatReadsWhole(std::string_view text);

// Amount text in whole hundredths ("-" and digits, no leading zeros), or no
// value when the amount is outside a double's range or reaches 10^17 hundredths.
std::optional<std::string> AmountToHundredths(std::string_view text);

enum class AmountFault {
    None,
    Malformed,  // empty or only spaces, not read whole, or with a minus sign
    OutOfRange, // beyond a double, or 10^17 hundredths or more
};

struct RequestAmount {
    AmountFault fault = AmountFault::None;
    std::string hundredths; // as AmountToHundredths writes it; empty on a fault
};

// An amount or cashback text as the requests take it: spaces (0x20) at both
// ends are dropped, "," counts as ".", and the rest must be read whole by
// ScanFloat and carry no minus sign. Its hundredths are then exactly those
// of AmountToHundredths: "1.005" gives 100, "0.125" 13, "0.5 " 50.
RequestAmount ReadRequestAmount(std::string_view text);
