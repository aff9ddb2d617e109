#include "system/console_output.h"

#ifdef _WIN32

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

void PrepareUtf8Output() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Only a real console has a code page; a pipe takes the bytes as they are.
    SetConsoleOutputCP(CP_UTF8);
}

#else

void PrepareUtf8Output() {}

#endif
