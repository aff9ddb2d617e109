/*
 * Asks the system for the calling process's id, through the branch _WIN32 selects.
 */
#include "system/process_id.h"

#ifdef _WIN32

#include <windows.h>

unsigned long CurrentProcessId() { return static_cast<unsigned long>(::GetCurrentProcessId()); }

#else

#include <unistd.h>

unsigned long CurrentProcessId() { return static_cast<unsigned long>(::getpid()); }

#endif
