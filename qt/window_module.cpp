// Finding and loading the window module on POSIX systems: beside the
// program in a build tree, or in ../lib/ulkprog/ of an installed copy.
#include "components/window_module.h"

#include <dlfcn.h>

#include "system/exe_dir.h"

namespace {
constexpr char kModuleName[] = "libulkprog-qt.so";
}

std::unique_ptr<WindowSystem> LoadWindowSystem(int& argc, char** argv, std::string& error) {
    const std::string dir = ExecutableDirectory();
    void* module = nullptr;
    for (const std::string& path : {dir + kModuleName, dir + "../lib/ulkprog/" + kModuleName}) {
        module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) break;
        const char* why = ::dlerror();
        if (error.empty() && why != nullptr) error = why;
    }
    if (module == nullptr) return nullptr;
    // Never unloaded: the window system's code must outlive everything it made.
    auto create = reinterpret_cast<CreateWindowSystemFunction>(::dlsym(module, kCreateWindowSystemSymbol));
    if (create == nullptr) {
        error = std::string(kModuleName) + " has no entry " + kCreateWindowSystemSymbol;
        return nullptr;
    }
    error.clear();
    return std::unique_ptr<WindowSystem>(create(&argc, argv));
}
