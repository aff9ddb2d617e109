// Counts, milliseconds and codes as the simulator reads them from its
// options and scripts.
#pragma once

#include <string_view>

// Plain decimal digits only: "12abc" or "-1" is a typing mistake, not 12.
inline bool ParseCount(std::string_view text, long max, long& out) {
    if (text.empty() || text.size() > 9) return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > max) return false;
    out = value;
    return true;
}
