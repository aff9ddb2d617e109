// The project's headers in <...> keep to the same table.
#include <protocol/frame.h>
#include <connection/receive_buffer.h>
