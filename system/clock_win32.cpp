#include "system/internal/system_clock.h"

#include <windows.h>

LocalDateTime SystemLocalNow() {
    // The local time in the user's time zone, to the millisecond, in one call.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    LocalDateTime t;
    t.year = now.wYear;
    t.month = now.wMonth;
    t.day = now.wDay;
    t.hour = now.wHour;
    t.minute = now.wMinute;
    t.second = now.wSecond;
    t.millisecond = now.wMilliseconds;
    return t;
}
