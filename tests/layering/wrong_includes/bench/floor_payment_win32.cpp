// A Windows leaf in a folder built for POSIX.
#include <unistd.h>
#include <windows.h>
