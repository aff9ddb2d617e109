// A local date and time as the clock reads it, plain data shared by the log's
// names and lines and by the frame's time stamp.
#pragma once

struct LocalDateTime {
    int year = 1970;     // four digits
    int month = 1;       // 1..12
    int day = 1;         // 1..31
    int hour = 0;        // 0..23
    int minute = 0;      // 0..59
    int second = 0;      // 0..59
    int millisecond = 0; // 0..999
};
