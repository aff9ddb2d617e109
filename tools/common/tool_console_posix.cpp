/*
 * POSIX output needs no preparation here, so this does nothing.
 */
#include "tools/common/tool_console.h"

void PrepareToolOutput() {}
