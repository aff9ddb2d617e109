// The system's two sound calls, behind names of our own: the file that makes
// them includes nothing but <windows.h>, whose functions of the same names
// would otherwise meet the program's sound interface.
#pragma once

void SystemMessageBeep(unsigned type);
void SystemBeep(unsigned frequencyHz, unsigned durationMs);
