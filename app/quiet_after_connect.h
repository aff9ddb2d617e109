// How long a new connection is left quiet before a request is written on it.
//
// A terminal may write the moment it accepts, for example the final answer
// of an earlier transaction that was never confirmed. Such bytes must land
// before the request goes out, where they are shown and logged but never
// judged; written at once, the request would usually beat them on a fast
// link and they would be taken for its answer. A terminal that writes on
// accept does so within a few milliseconds on a local network; 250 ms is
// far beyond that and still too short for an operator or a dispatcher to
// notice in a card payment that takes seconds. A leftover written later
// than this cannot be told from an answer by the bytes.
#pragma once

#include <chrono>

inline constexpr std::chrono::milliseconds kQuietAfterConnect{250};
