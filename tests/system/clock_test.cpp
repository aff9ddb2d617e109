// LocalNow gives the pinned time while a test clock is set, every field of
// it, and the system's clock again once an empty one restores it.
#include <gtest/gtest.h>

#include <ctime>

#include "system/clock.h"

TEST(Clock, APinnedClockHoldsUntilAnEmptyOneRestoresTheSystemsClock) {
    const LocalDateTime pinned{1999, 12, 31, 23, 59, 58, 997};
    SetLocalClockForTesting([&] { return pinned; });
    const LocalDateTime got = LocalNow();
    SetLocalClockForTesting({});
    EXPECT_EQ(got.year, 1999);
    EXPECT_EQ(got.month, 12);
    EXPECT_EQ(got.day, 31);
    EXPECT_EQ(got.hour, 23);
    EXPECT_EQ(got.minute, 59);
    EXPECT_EQ(got.second, 58);
    EXPECT_EQ(got.millisecond, 997);

    // The system's clock: today's year by the C library's own clock, fields in range.
    const std::time_t before = std::time(nullptr);
    const LocalDateTime now = LocalNow();
    const std::time_t after = std::time(nullptr);
    const int yearBefore = std::gmtime(&before)->tm_year + 1900;
    const int yearAfter = std::gmtime(&after)->tm_year + 1900;
    EXPECT_GE(now.year, yearBefore - 1); // a local time may be a day behind UTC
    EXPECT_LE(now.year, yearAfter + 1);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31) << now.month << "-" << now.day;
    EXPECT_TRUE(now.hour <= 23 && now.minute <= 59 && now.second <= 60 && now.millisecond <= 999);
}
