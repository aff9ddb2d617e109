/*
 * Returns the Win32 process id, a DWORD, as the header's unsigned long.
 */
#include "system/process_id.h"

#include <windows.h>

unsigned long CurrentProcessId() { return static_cast<unsigned long>(::GetCurrentProcessId()); }
