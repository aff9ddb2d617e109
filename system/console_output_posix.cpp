/*
 * Does nothing, since POSIX streams pass bytes through without line-end translation.
 */
#include "system/console_output.h"

void PrepareUtf8Output() {}
