// SIGINT and SIGTERM turned into a readable pipe, so the tools' poll loops
// stop normally and clean up on the way out.
#pragma once

// The read end of the pipe, or -1 when it cannot be set up.
int InstallStopSignals();
