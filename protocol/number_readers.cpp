#include "protocol/number_readers.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c, unsigned base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16) {
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    }
    return -1;
}

std::size_t SkipSpaces(std::string_view text, std::size_t pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    return pos;
}

// Both readers start alike: spaces (0x20 only), then one optional sign.
std::size_t SkipSpacesAndSign(std::string_view text, bool& negative) {
    std::size_t pos = SkipSpaces(text, 0);
    negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    return pos;
}

// The value an early stop keeps: every mantissa digit read, as one whole
// number. Hundreds of digits simply overflow to +infinity.
double WholeNumberOfDigits(std::string_view mantissa) {
    std::string digits;
    digits.reserve(mantissa.size());
    for (char c : mantissa) {
        if (IsDecimalDigit(c)) digits.push_back(c);
    }
    if (digits.empty()) return 0.0;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
    return value;
}

// For a number the converter rejected as out of range: does its magnitude lie
// above (true) or below (false) the range of a double? The decimal order of
// the leading non-zero digit plus the exponent tells, and it is far from 0 in
// either case, so a saturated exponent is good enough.
bool MagnitudeIsHuge(std::string_view mantissa, std::string_view exponent) {
    long long order = 0;
    const std::size_t point = mantissa.find('.');
    const std::string_view intPart = mantissa.substr(0, point);
    const std::string_view fracPart = point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
    const std::size_t firstInt = intPart.find_first_not_of('0');
    if (firstInt != std::string_view::npos) {
        order = static_cast<long long>(intPart.size() - firstInt);
    } else {
        const std::size_t firstFrac = fracPart.find_first_not_of('0');
        order = -static_cast<long long>(firstFrac == std::string_view::npos ? fracPart.size() : firstFrac);
    }
    bool expNegative = false;
    std::size_t k = 0;
    if (k < exponent.size() && (exponent[k] == '+' || exponent[k] == '-')) {
        expNegative = exponent[k] == '-';
        ++k;
    }
    long long exp = 0;
    constexpr long long kSaturated = 1'000'000'000;
    for (; k < exponent.size(); ++k) {
        exp = exp * 10 + (exponent[k] - '0');
        if (exp > kSaturated) exp = kSaturated;
    }
    return order + (expNegative ? -exp : exp) > 0;
}

constexpr std::uint64_t kHundredthsLimit = 100'000'000'000'000'000ULL; // 10^17

// |x| * 100, rounded half away from zero, computed exactly from the binary
// mantissa: the product of a 53-bit mantissa and 100 fits in 60 bits, so no
// extended-precision type is needed. No value when the result reaches 10^17.
std::optional<std::uint64_t> RoundedHundredths(double magnitude) {
    if (magnitude == 0.0) return 0;
    int exp2 = 0;
    const double fraction = std::frexp(magnitude, &exp2); // magnitude = fraction * 2^exp2
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int shift = exp2 - 53;                  // magnitude = mantissa * 2^shift exactly
    const std::uint64_t product = mantissa * 100; // below 2^60
    std::uint64_t rounded = 0;
    if (shift >= 0) {
        if (shift >= 64 || product > ((kHundredthsLimit - 1) >> shift)) return std::nullopt;
        rounded = product << shift;
    } else {
        const int s = -shift;
        if (s >= 64) return 0; // product < 2^60 <= half of 2^s
        const std::uint64_t whole = product >> s;
        const std::uint64_t rest = product & ((std::uint64_t{1} << s) - 1);
        const std::uint64_t half = std::uint64_t{1} << (s - 1);
        rounded = whole + (rest >= half ? 1 : 0);
    }
    if (rounded >= kHundredthsLimit) return std::nullopt;
    return rounded;
}

} // namespace

ScanIntResult ScanIntDetailed(std::string_view text) {
    const std::size_t n = text.size();
    bool negative = false;
    std::size_t pos = SkipSpacesAndSign(text, negative);
    unsigned base = 10;
    if (pos < n && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
        base = 16;
        ++pos;
    } else if (pos + 1 < n && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    // Unsigned so that a value past 32 bits wraps instead of overflowing.
    std::uint32_t value = 0;
    int digits = 0;
    while (pos < n) {
        const int d = DigitValue(text[pos], base);
        if (d < 0) break;
        value = value * base + static_cast<std::uint32_t>(d);
        ++digits;
        ++pos;
    }
    ScanIntResult result;
    result.digits = digits;
    if (digits == 0) return result;
    // The sign counts only when the text was read to its end, and never for
    // a hexadecimal value.
    if (pos == n && base == 10 && negative) value = 0u - value;
    result.value = static_cast<std::int32_t>(value);
    return result;
}

std::int32_t ScanInt(std::string_view text) { return ScanIntDetailed(text).value; }

namespace {

// What ScanFloat's grammar finds in a text: after the spaces, a sign, the
// mantissa (digits with at most one "."), and an exponent ("e" or "E", a
// sign, digits). `whole` says that this form reached the end of the text.
struct DecimalScan {
    bool negative = false;
    bool whole = false;
    std::size_t mantissaStart = 0;
    std::string_view mantissa;
    std::string_view exponent; // without its "e"; only for a whole text
};

DecimalScan ScanDecimal(std::string_view text) {
    DecimalScan scan;
    const std::size_t n = text.size();
    std::size_t pos = SkipSpacesAndSign(text, scan.negative);
    scan.mantissaStart = pos;
    std::size_t digitCount = 0;
    while (pos < n && IsDecimalDigit(text[pos])) ++pos, ++digitCount;
    if (pos < n && text[pos] == '.') {
        ++pos;
        while (pos < n && IsDecimalDigit(text[pos])) ++pos, ++digitCount;
    }
    scan.mantissa = text.substr(scan.mantissaStart, pos - scan.mantissaStart);
    if (digitCount == 0) return scan;
    if (pos == n) {
        scan.whole = true;
    } else if (text[pos] == 'e' || text[pos] == 'E') {
        std::size_t q = pos + 1;
        if (q < n && (text[q] == '+' || text[q] == '-')) ++q;
        const std::size_t expDigits = q;
        while (q < n && IsDecimalDigit(text[q])) ++q;
        if (q > expDigits && q == n) {
            scan.whole = true;
            scan.exponent = text.substr(pos + 1);
        }
    }
    return scan;
}

} // namespace

bool ScanFloatReadsWhole(std::string_view text) { return ScanDecimal(text).whole; }

double ScanFloat(std::string_view text) {
    const DecimalScan scan = ScanDecimal(text);
    if (!scan.whole) return WholeNumberOfDigits(scan.mantissa);

    // from_chars is locale-independent and correctly rounded; it takes no
    // leading "+", so the sign is applied here.
    const char* first = text.data() + scan.mantissaStart;
    const char* last = text.data() + text.size();
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        value = MagnitudeIsHuge(scan.mantissa, scan.exponent) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || ptr != last) {
        // The grammar above already matched, so this cannot happen; keep the
        // early-stop meaning rather than invent a value.
        return WholeNumberOfDigits(scan.mantissa);
    }
    return scan.negative ? -value : value;
}

std::optional<std::string> AmountToHundredths(std::string_view text) {
    std::string normalized(text);
    for (char& c : normalized) {
        if (c == ',') c = '.';
    }
    const double x = ScanFloat(normalized);
    if (!std::isfinite(x)) return std::nullopt;
    const std::optional<std::uint64_t> hundredths = RoundedHundredths(std::fabs(x));
    if (!hundredths) return std::nullopt;
    std::string out = std::to_string(*hundredths);
    if (std::signbit(x) && *hundredths != 0) out.insert(out.begin(), '-');
    return out;
}

RequestAmount ReadRequestAmount(std::string_view text) {
    RequestAmount amount;
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        amount.fault = AmountFault::Malformed; // empty, or nothing but spaces
        return amount;
    }
    const std::string_view trimmed = text.substr(first, text.find_last_not_of(' ') + 1 - first);
    std::string normalized(trimmed);
    for (char& c : normalized) {
        if (c == ',') c = '.';
    }
    // A minus sign is refused whatever follows it, "-0" included: no
    // negative amount is ever sent, and a zero typed with a minus sign is not
    // what the operator meant either.
    if (!ScanFloatReadsWhole(normalized) || normalized.front() == '-') {
        amount.fault = AmountFault::Malformed;
        return amount;
    }
    const std::optional<std::string> hundredths = AmountToHundredths(normalized);
    if (!hundredths) {
        amount.fault = AmountFault::OutOfRange;
        return amount;
    }
    amount.hundredths = *hundredths;
    return amount;
}
