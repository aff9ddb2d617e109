#pragma once

#include <string>

// Directory of the running executable, ending in "/".
std::string ExecutableDirectory();
