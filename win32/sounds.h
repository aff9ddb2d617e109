// The desktop's sounds on Windows: the system's default alert and a tone.
#pragma once

#include "components/sounds.h"

SoundOutput& Win32DesktopSounds();
