// The two sounds of the operator window, behind an interface so tests can
// see the calls: the desktop's default alert, and a plain tone.
#pragma once

#include <cstdint>

inline constexpr unsigned MB_OK = 0;

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void MessageBeep(unsigned type) = 0;
    // Returns only after the tone (or at once when there is nothing to play it on).
    virtual void Beep(unsigned frequencyHz, unsigned durationMs) = 0;
};

// The process's sound output; tests may put their own in place (nullptr restores).
SoundOutput& Sounds();
void SetSoundsForTesting(SoundOutput* sounds);

inline void MessageBeep(unsigned type) { Sounds().MessageBeep(type); }
inline void Beep(unsigned frequencyHz, unsigned durationMs) { Sounds().Beep(frequencyHz, durationMs); }
