// Both sides of a feature in one file: each half of #ifdef _WIN32 is its
// system's, also inside a nested #if, and not beyond its #endif.
#ifdef _WIN32
#include <unistd.h>
#include <windows.h>
#if WINVER >= 0x0600
#include <io.h>
#endif
#else
#include <sys/types.h>
#include <windows.h>
#endif
#ifndef _WIN32
#include <unistd.h>
#endif
#include <windows.h>
