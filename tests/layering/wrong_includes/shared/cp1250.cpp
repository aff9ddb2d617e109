// The project's headers in <...> keep to the same table.
#include <connection/receive_buffer.h>
#include <protocol/frame.h>
