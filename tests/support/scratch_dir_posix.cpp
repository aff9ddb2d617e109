// The scratch directory on POSIX: mkdtemp makes it, mode 0700, under a name
// no other call is handed while it exists.
#include "support/scratch_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

ScratchDir::ScratchDir(const std::string& purpose) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("ulk-" + purpose + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch directory " + pattern + ": " + std::strerror(errno));
    path_ = pattern;
}

std::FILE* ScratchDir::OpenNew(const std::filesystem::path& path) { return std::fopen(path.c_str(), "w+bx"); }
