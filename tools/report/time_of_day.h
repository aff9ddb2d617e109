// The time of day of a log line, as whatever locale wrote it: "9:05:07",
// "09.05.07", "9:05:07 PM", "PM 9:05:07".
#pragma once

#include <optional>
#include <string_view>

// Seconds since midnight: the first three groups of digits (hours of one or
// two digits, then minutes and seconds of two), each pair joined by one
// separator byte. A 12-hour time is recognised by "AM"/"PM" (or "A.M."/"P.M.")
// in any letter case; designators in other scripts are not, and such a time
// reads as written. None when no such groups are there.
std::optional<int> SecondsOfDay(std::string_view time);
