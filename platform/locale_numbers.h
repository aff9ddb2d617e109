// Decimal numbers written with the user's regional decimal separator,
// read without touching the process-wide C locale.
#pragma once

#include <optional>
#include <string_view>

// The decimal separator of LC_NUMERIC from the environment, on Windows of the
// user's regional settings ("." when unknown).
char LocaleDecimalSeparator();

// Strict grammar: spaces, sign, digits with at most one separator (a digit or
// the separator required), optional exponent, trailing spaces; nothing else.
std::optional<double> StrToFloatStrict(std::string_view text, char decimalSeparator);
