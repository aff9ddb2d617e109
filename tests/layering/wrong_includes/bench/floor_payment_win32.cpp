// A Windows leaf in a folder built for POSIX.
#include <windows.h>
#include <unistd.h>
