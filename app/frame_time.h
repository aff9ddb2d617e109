// The platform's local clock as the moment a frame header is stamped with.
// Seconds are the finest part of a time stamp, so milliseconds are dropped.
#pragma once

#include "platform/clock.h"
#include "protocol/frame.h"

inline FrameTime ToFrameTime(const LocalDateTime& t) {
    return FrameTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
}

inline FrameTime FrameTimeNow() { return ToFrameTime(LocalNow()); }
