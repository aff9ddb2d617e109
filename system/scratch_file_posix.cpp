/*
 * Gets the scratch file from tmpfile(), which removes it on closing.
 */
#include "system/scratch_file.h"

std::FILE* OpenScratchFile() { return std::tmpfile(); }
