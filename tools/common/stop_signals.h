// A request to stop (SIGINT or SIGTERM; on Windows Ctrl+C, Ctrl+Break or the
// console closing) turned into a socket-like handle that becomes readable,
// so the tools' wait loops stop normally and clean up on the way out.
#pragma once

#include "tools/common/tool_socket.h"

// The handle to wait on for reading, or kNoToolSocket when it cannot be set up.
ToolSocket InstallStopSignals();
