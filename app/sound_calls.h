// The sound calls as the answer handler makes them.
#pragma once

#include "components/sounds.h"

inline constexpr unsigned MB_OK = SoundOutput::kDefaultAlert;

inline void MessageBeep(unsigned type) { Sounds().MessageBeep(type); }
inline void Beep(unsigned frequencyHz, unsigned durationMs) { Sounds().Beep(frequencyHz, durationMs); }
