// Where the window goes on the screen: at the layout's place where it fits
// on the work area (the screen without task bars and panels), moved left
// and up only as far as it must to lie on it, never past the area's
// top-left corner, so that no button is off the screen. Both window systems
// place it so, with or without a window manager.
#pragma once

#include <algorithm>

#include "components/form_layout.h"

struct ScreenPoint {
    int x, y;
};

// `wanted`: the top-left corner asked for; `width`, `height`: the whole
// window, frame included; `area`: the work area of the screen it is on.
inline ScreenPoint PlacedOnArea(ScreenPoint wanted, int width, int height, const LayoutRect& area) {
    const int right = area.left + area.width, bottom = area.top + area.height;
    return {std::max(area.left, std::min(wanted.x, right - width)),
            std::max(area.top, std::min(wanted.y, bottom - height))};
}
