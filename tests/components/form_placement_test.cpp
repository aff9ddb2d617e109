/*
 * Runs PlacedOnArea on one window position and size against five work areas and compares the
 * corner it returns.
 */
#include "components/form_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(FormPlacement, TheWindowIsMovedOntoTheWorkAreaOnlyAsFarAsItMust) {
    const struct {
        const char* what;
        LayoutRect area;
        ScreenPoint expected;
    } cases[] = {
        {"fits at its place", {0, 0, 1920, 1080}, {330, 239}},
        {"a kiosk's 1024 x 768", {0, 0, 1024, 768}, {19, 236}},
        {"a panel on the left and a task bar at the bottom", {48, 0, 1280 - 48, 720 - 40}, {275, 148}},
        {"a work area smaller than the window: its top-left corner", {10, 20, 800, 500}, {10, 20}},
        {"a second screen left of the first", {-1280, 0, 1280, 1024}, {-1005, 239}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // For the kiosk, 330 + 1005 passes 1024, so x becomes 1024 - 1005 = 19, and 239 + 532
        // passes 768, so y becomes 236.
        const ScreenPoint at = PlacedOnArea({330, 239}, 1005, 532, c.area);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
}

} // namespace
