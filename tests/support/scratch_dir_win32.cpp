// The scratch directory on Windows: CreateDirectoryW under a random name in
// the temporary folder fails when the name is taken, and another is tried.
#include "support/scratch_dir.h"

#include <windows.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <stdexcept>

ScratchDir::ScratchDir(const std::string& purpose) {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ GetCurrentProcessId() ^ GetTickCount64());
    DWORD error = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char suffix[16];
        const auto end = std::to_chars(suffix, suffix + sizeof suffix, random(), 16).ptr;
        const std::filesystem::path path = base / ("ulk-" + purpose + "-" + std::string(suffix, end));
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            path_ = path;
            return;
        }
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) break;
    }
    throw std::runtime_error("cannot make a scratch directory in " + base.string() + ": error " +
                             std::to_string(error));
}

std::FILE* ScratchDir::OpenNew(const std::filesystem::path& path) { return _wfopen(path.c_str(), L"w+b"); }
