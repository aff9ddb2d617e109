#include <windows.h>

#include "win32/system_beep.h"

void SystemMessageBeep(unsigned type) { ::MessageBeep(type); }

// Returns when the tone has played (at once where there is no sound device).
void SystemBeep(unsigned frequencyHz, unsigned durationMs) { ::Beep(frequencyHz, durationMs); }
