// ScanInt, ScanFloat and AmountToHundredths on arbitrary texts: no crash, no
// undefined behaviour, and the results follow the readers' rules, checked
// against small models written from those rules rather than from the code:
// - ScanInt: the sign counts only when the whole text was read as decimal
//   digits; an early stop keeps the digits without the sign; no digit gives 0.
// - ScanFloat: a text that is all number gives the correctly rounded value
//   (glibc's strtod in the "C" locale is the reference); an early stop gives
//   the whole number of the mantissa digits read, never negative.
// - AmountToHundredths: |x| * 100 exactly (the x87 long double holds the
//   60-bit product), rounded half away from zero, "-" only before a non-zero
//   result, nothing at or above 10^17 hundredths or for an infinite x; a ","
//   reads like a ".".
// - ReadRequestAmount: accepts exactly a text that, without the spaces at
//   both ends and with "," read as ".", is a whole number text without a
//   minus sign and within range; it then gives the same hundredths as
//   AmountToHundredths. The request builder sends exactly the accepted
//   amounts, and for a refused one builds nothing at all.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/number_readers.h"
#include "protocol/requests.h"

static_assert(std::numeric_limits<long double>::digits >= 64, "the amount model needs the x87 extended format");

namespace {

void Require(bool holds, const char* property, std::string_view text) {
    if (!holds) {
        std::fprintf(stderr, "property does not hold: %s (text of %zu bytes)\n", property, text.size());
        std::abort();
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitOf(char c, bool hex) {
    if (IsDigit(c)) return c - '0';
    if (!hex) return -1;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Values past 32 bits are never read by the program; both the reader and this
// model keep them modulo 2^32, which is what digit-by-digit wrapping gives.
std::int32_t ModelScanInt(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    bool hex = false;
    if (i < t.size() && (t[i] == '$' || t[i] == 'x' || t[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    std::uint32_t value = 0;
    int digits = 0;
    for (; i < t.size() && DigitOf(t[i], hex) >= 0; ++i, ++digits)
        value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(DigitOf(t[i], hex));
    if (digits == 0) return 0;
    if (i == t.size() && negative && !hex) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

void CheckScanInt(std::string_view t) {
    const ScanIntResult r = ScanIntDetailed(t);
    Require(r.value == ScanInt(t), "ScanInt and ScanIntDetailed agree", t);
    Require(r.value == ModelScanInt(t), "ScanInt follows its rules", t);
    Require(r.digits >= 0 && static_cast<std::size_t>(r.digits) <= t.size(), "digit count within the text", t);
    Require(r.digits > 0 || r.value == 0, "no digit gives 0", t);
    Require(ScanInt(" " + std::string(t)) == r.value, "a leading space changes nothing", t);
    // A stop after the digits drops the sign: the magnitude is what is left.
    const std::int32_t stopped = ScanInt(std::string(t) + "z");
    const auto magnitude = static_cast<std::uint32_t>(stopped);
    Require(static_cast<std::uint32_t>(r.value) == magnitude || static_cast<std::uint32_t>(r.value) == 0u - magnitude,
            "an early stop keeps the digits without the sign", t);
}

// The grammar of a complete decimal number, after the leading spaces: sign,
// digits with at most one ".", at least one digit, optional exponent with
// digits. Sets `mantissaDigits` to the digits read before the first byte
// that does not fit, whether or not the text is complete.
bool ModelCompleteNumber(std::string_view t, std::string& mantissaDigits) {
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (IsDigit(t[i])) {
            mantissaDigits += t[i];
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (mantissaDigits.empty()) return false;
    if (i == t.size()) return true;
    if (t[i] != 'e' && t[i] != 'E') return false;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t exponentDigits = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    return i > exponentDigits && i == t.size();
}

double CorrectlyRounded(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

bool SameDouble(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

void CheckScanFloat(std::string_view t) {
    const double x = ScanFloat(t);
    Require(!std::isnan(x), "ScanFloat never gives NaN", t);
    std::string digits;
    if (ModelCompleteNumber(t, digits)) {
        Require(SameDouble(x, CorrectlyRounded(std::string(t))), "a whole number text is read correctly rounded", t);
    } else {
        const double whole = digits.empty() ? 0.0 : CorrectlyRounded(digits);
        Require(SameDouble(x, whole), "an early stop gives the whole number of the digits read", t);
    }
}

std::optional<std::string> ModelHundredths(std::string_view t) {
    std::string normalized(t);
    for (char& c : normalized)
        if (c == ',') c = '.';
    const double x = ScanFloat(normalized);
    if (!std::isfinite(x)) return std::nullopt;
    const long double product = std::fabs(static_cast<long double>(x)) * 100.0L; // exact
    const long double rounded = std::roundl(product);                            // halves away from zero
    if (rounded >= 1e17L) return std::nullopt;
    const auto whole = static_cast<unsigned long long>(rounded);
    std::string out = std::to_string(whole);
    if (x < 0 && whole != 0) out.insert(out.begin(), '-');
    return out;
}

void CheckAmount(std::string_view t) {
    const std::optional<std::string> amount = AmountToHundredths(t);
    Require(amount == ModelHundredths(t), "the amount is |x| * 100 rounded half away from zero", t);
    if (!amount) return;
    const std::string& a = *amount;
    const std::size_t first = a.starts_with('-') ? 1 : 0;
    Require(a.size() > first, "an amount has digits", t);
    for (std::size_t i = first; i < a.size(); ++i) Require(IsDigit(a[i]), "an amount is sign and digits", t);
    Require(a[first] != '0' || a.size() == first + 1, "no leading zeros", t);
    Require(a != "-0", "zero has no sign", t);
}

const std::string kFS = "\x1C";

void CheckRequestAmount(std::string_view t) {
    const std::size_t first = t.find_first_not_of(' ');
    const std::string trimmed = first == std::string_view::npos
                                    ? std::string()
                                    : std::string(t.substr(first, t.find_last_not_of(' ') + 1 - first));
    std::string normalized = trimmed;
    for (char& c : normalized)
        if (c == ',') c = '.';
    std::string digits;
    const bool wellFormed = !normalized.empty() && normalized.front() != '-' && ModelCompleteNumber(normalized, digits);
    const std::optional<std::string> expected = wellFormed ? ModelHundredths(normalized) : std::nullopt;

    const RequestAmount amount = ReadRequestAmount(t);
    Require((amount.fault == AmountFault::None) == expected.has_value(),
            "an amount is accepted exactly when it is read whole, not negative and in range", t);
    Require(amount.fault != AmountFault::OutOfRange || wellFormed, "only a whole number text is out of range", t);
    if (expected) {
        Require(amount.hundredths == *expected, "an accepted amount has the reader's hundredths", t);
        Require(AmountToHundredths(trimmed) == expected, "the reader agrees on the text without its spaces", t);
        if (!t.ends_with(' ')) Require(AmountToHundredths(t) == expected, "the reader agrees on the text", t);
    } else {
        Require(amount.hundredths.empty(), "a refused amount has no hundredths", t);
    }

    const RequestData asAmount = BuildRequestData(RequestKind::Payment, {std::string(t), "", "", ""});
    if (expected) {
        Require(asAmount.refusal == RequestRefusal::None, "an accepted amount is sent", t);
        Require(asAmount.data == kFS + "B" + *expected + kFS + "T00", "the request carries the accepted amount", t);
    } else {
        Require(asAmount.refusal != RequestRefusal::None, "a refused amount produces no request", t);
        Require(asAmount.data.empty() && asAmount.lengthField.empty() && asAmount.crcField.empty(),
                "a refused request builds nothing", t);
    }
    // The same text as the cashback; an empty cashback is not given at all,
    // and one of blanks only goes out as "b0".
    const RequestData asCashback = BuildRequestData(RequestKind::Payment, {"1", "", std::string(t), ""});
    if (t.empty()) {
        Require(asCashback.refusal == RequestRefusal::None, "an empty cashback is not given", t);
    } else if (t.find_first_not_of(' ') == std::string_view::npos) {
        Require(asCashback.refusal == RequestRefusal::None && asCashback.data.ends_with(kFS + "b0"),
                "a cashback of blanks only is sent as b0", t);
    } else if (expected) {
        Require(asCashback.refusal == RequestRefusal::None, "an accepted cashback is sent", t);
        Require(asCashback.data.ends_with(kFS + "b" + *expected), "the request carries the accepted cashback", t);
    } else {
        Require(asCashback.refusal != RequestRefusal::None && asCashback.data.empty(),
                "a refused cashback produces no request", t);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckScanInt(text);
    CheckScanFloat(text);
    CheckAmount(text);
    CheckRequestAmount(text);
    return 0;
}
