// What a scratch directory does alike on every system; making it and
// opening a file of it are each system's (scratch_dir_posix.cpp,
// scratch_dir_win32.cpp).
#include "support/scratch_dir.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

ScratchDir::~ScratchDir() {
    std::error_code error;
    fs::remove_all(path_, error);
    if (!error) return;
    // A test may have taken its own rights away from the directory or a
    // folder inside.
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, error);
}

fs::path ScratchDir::Write(const fs::path& name, const std::string& text) const {
    const fs::path path = path_ / name;
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) throw std::runtime_error("cannot write the scratch file " + path.string());
    return path;
}

std::FILE* ScratchDir::NewStream() {
    const fs::path path = path_ / ("stream-" + std::to_string(++streams_));
    std::FILE* file = OpenNew(path);
    if (file == nullptr) throw std::runtime_error("cannot open a scratch stream " + path.string());
    return file;
}
