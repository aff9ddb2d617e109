// A clock reading as the moment a frame header is stamped with. Seconds are
// the finest part of a time stamp, so milliseconds are dropped.
#pragma once

#include "protocol/frame.h"
#include "shared/local_date_time.h"

inline FrameTime ToFrameTime(const LocalDateTime& t) {
    return FrameTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
}
