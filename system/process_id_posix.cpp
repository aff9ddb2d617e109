/*
 * Converts the signed pid_t from getpid() to the header's unsigned long.
 */
#include "system/process_id.h"

#include <unistd.h>

unsigned long CurrentProcessId() { return static_cast<unsigned long>(::getpid()); }
