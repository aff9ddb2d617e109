#include "win32/sounds.h"

#include "win32/system_beep.h"

namespace {

class DesktopSounds : public SoundOutput {
public:
    // kDefaultAlert is the system's MB_OK (0): the types pass through as they are.
    void MessageBeep(unsigned type) override { SystemMessageBeep(type); }
    void Beep(unsigned frequencyHz, unsigned durationMs) override { SystemBeep(frequencyHz, durationMs); }
};

} // namespace

SoundOutput& Win32DesktopSounds() {
    static DesktopSounds desktop;
    return desktop;
}
