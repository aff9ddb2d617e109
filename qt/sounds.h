// The desktop's sounds under Qt: the toolkit's alert, and a tone played
// through the sound server when there is one.
#pragma once

#include "components/sounds.h"

SoundOutput& QtDesktopSounds();
