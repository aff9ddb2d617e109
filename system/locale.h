// The user's regional settings as far as the program uses them: the
// decimal separator numbers are read with (without touching the
// process-wide C locale), and the long time format of the log's lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shared/local_date_time.h"

// The decimal separator of LC_NUMERIC from the environment, on Windows of the
// user's regional settings ("." when unknown).
char LocaleDecimalSeparator();

// Strict grammar: spaces, sign, digits with at most one separator (a digit or
// the separator required), optional exponent, trailing spaces; nothing else.
std::optional<double> StrToFloatStrict(std::string_view text, char decimalSeparator);

// The time of day in the long time format of the user's regional settings
// (LC_TIME on POSIX systems, the long time format on Windows), as
// Windows-1250 text; empty when the format cannot be had, and the caller
// falls back to hh:mm:ss.
std::string LocaleLongTime(const LocalDateTime& t);
