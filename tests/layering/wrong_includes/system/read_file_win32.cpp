// The Windows C runtime's low-level I/O.
#include <fcntl.h>
#include <io.h>
