// The two sounds of the operator window, behind an interface so tests can
// see the calls: the desktop's default alert, and a plain tone. Free of any
// system header, so a backend can implement it next to the system's own
// functions of the same names.
#pragma once

class SoundOutput {
public:
    // The type of the desktop's default alert.
    static constexpr unsigned kDefaultAlert = 0;

    virtual ~SoundOutput() = default;
    virtual void MessageBeep(unsigned type) = 0;
    // Returns only after the tone (or at once when there is nothing to play it on).
    virtual void Beep(unsigned frequencyHz, unsigned durationMs) = 0;
};

// The window system's sounds; silence without one. Tests may put their own
// in place (nullptr restores).
SoundOutput& Sounds();
void SetSoundsForTesting(SoundOutput* sounds);
