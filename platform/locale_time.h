// The time of day in the long time format of the user's regional settings
// (LC_TIME on POSIX systems, the long time format on Windows), as
// Windows-1250 text.
#pragma once

#include <string>

#include "platform/clock.h"

// Empty when the format cannot be had; the caller falls back to hh:mm:ss.
std::string LocaleLongTime(const LocalDateTime& t);
