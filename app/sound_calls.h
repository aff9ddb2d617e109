// The sound calls as the answer handler makes them.
#pragma once

#include "components/sounds.h"

inline constexpr unsigned MB_OK = SoundOutput::kDefaultAlert;
// The tone of a failed transaction.
inline constexpr unsigned kDeclineToneHz = 300;
inline constexpr unsigned kDeclineToneMs = 500;

inline void MessageBeep(unsigned type) { Sounds().MessageBeep(type); }
inline void Beep(unsigned frequencyHz, unsigned durationMs) { Sounds().Beep(frequencyHz, durationMs); }
