// A temporary file for writing and reading back, which goes away when closed.
#pragma once

#include <cstdio>

// Opened for update as bytes; nullptr when none can be made.
std::FILE* OpenScratchFile();
