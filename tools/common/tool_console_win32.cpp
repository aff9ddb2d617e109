#include "tools/common/tool_console.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

void PrepareToolOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Only a real console has a code page; a pipe takes the bytes as they are.
    SetConsoleOutputCP(CP_UTF8);
}
