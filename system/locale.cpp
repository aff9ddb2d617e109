#include "system/locale.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Rough decimal exponent of the value, used only to tell an overflow from an
// underflow when the parser reports the value out of range.
long DecimalMagnitude(const std::string& integerDigits, const std::string& fractionDigits, long exponent) {
    const auto firstInteger = integerDigits.find_first_not_of('0');
    if (firstInteger != std::string::npos) return exponent + static_cast<long>(integerDigits.size() - firstInteger);
    const auto firstFraction = fractionDigits.find_first_not_of('0');
    if (firstFraction != std::string::npos) return exponent - static_cast<long>(firstFraction);
    return 0;
}

} // namespace

std::optional<double> StrToFloatStrict(std::string_view text, char decimalSeparator) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    std::string integerDigits, fractionDigits;
    bool separatorSeen = false;
    while (i < n) {
        if (IsDigit(text[i])) {
            (separatorSeen ? fractionDigits : integerDigits) += text[i++];
        } else if (text[i] == decimalSeparator && !separatorSeen) {
            separatorSeen = true;
            ++i;
        } else {
            break;
        }
    }
    // A lone separator counts as a number (zero); a bare sign does not.
    if (integerDigits.empty() && fractionDigits.empty() && !separatorSeen) return std::nullopt;

    std::string exponentText;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) exponentText += text[i++];
        const std::size_t firstDigit = i;
        while (i < n && IsDigit(text[i])) exponentText += text[i++];
        if (i == firstDigit) return std::nullopt; // "E" needs digits
    }

    while (i < n && text[i] == ' ') ++i;
    if (i != n) return std::nullopt;

    // Parsed without any locale: the digits are re-assembled with a point.
    std::string normalized = integerDigits.empty() ? "0" : integerDigits;
    // Appended piece by piece: GCC 12 at -O2 takes a temporary "." + text
    // for an overlapping copy (-Wrestrict), a false alarm that fails the build.
    if (!fractionDigits.empty()) {
        normalized += '.';
        normalized += fractionDigits;
    }
    if (!exponentText.empty()) {
        normalized += 'e';
        normalized.append(exponentText, exponentText[0] == '+' ? 1 : 0);
    }

    double value = 0.0;
    const char* first = normalized.data();
    const char* last = first + normalized.size();
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        const std::string_view digits =
            std::string_view(exponentText).substr(!exponentText.empty() && exponentText[0] == '+');
        long exponent = 0;
        if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec != std::errc())
            exponent =
                (!digits.empty() && digits[0] == '-') ? -1000000 : 1000000; // beyond a long: only the sign matters
        exponent = std::clamp(exponent, -1000000L, 1000000L);
        if (DecimalMagnitude(integerDigits, fractionDigits, exponent) > 0) return std::nullopt; // too large
        value = 0.0;                                                                            // too small: zero
    } else if (ec != std::errc() || end != last) {
        return std::nullopt;
    }
    return negative ? -value : value;
}
