#pragma once

#include <string>

// Directory of the running executable, ending in the system's separator
// ("/", on Windows "\"), or empty when the system cannot say. On Windows the
// path is UTF-8: names cross into the system as UTF-16 at the file calls.
std::string ExecutableDirectory();
