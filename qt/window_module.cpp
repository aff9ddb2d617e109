// Finding and loading the window module on POSIX systems: beside the
// program in a build tree, or in ../lib/ulkprog/ of an installed copy.
#include "components/window_module.h"

#include <dlfcn.h>

#include <string_view>

#include "system/exe_dir.h"

namespace {
constexpr char kModuleName[] = "libulkprog-qt.so";

// One place's reason, always led by the path tried: the loader names the
// file it failed on, which for a missing library the module needs is that
// library, not the module.
std::string PlaceAndReason(const std::string& path, const char* why) {
    const std::string reason = why != nullptr ? why : "not loaded, no reason given";
    if (std::string_view(reason).starts_with(path + ": ")) return reason;
    return path + ": " + reason;
}
} // namespace

std::unique_ptr<WindowSystem> LoadWindowSystem(int& argc, char** argv, std::string& error) {
    const std::string dir = ExecutableDirectory();
    if (dir.empty()) {
        error = "the program's own folder cannot be read (/proc/self/exe), so " + std::string(kModuleName) +
                " cannot be looked for";
        return nullptr;
    }
    // Every place tried and why each failed, in one line: the first place's
    // reason alone hides the installed copy's.
    std::string reasons;
    for (const std::string& path : {dir + kModuleName, dir + "../lib/ulkprog/" + kModuleName}) {
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            reasons += (reasons.empty() ? "" : "; ") + PlaceAndReason(path, ::dlerror());
            continue;
        }
        // Never unloaded: the window system's code must outlive everything it made.
        auto create = reinterpret_cast<CreateWindowSystemFunction>(::dlsym(module, kCreateWindowSystemSymbol));
        if (create == nullptr) {
            error = path + ": has no entry " + kCreateWindowSystemSymbol;
            return nullptr;
        }
        error.clear();
        return std::unique_ptr<WindowSystem>(create(&argc, argv));
    }
    error = reasons;
    return nullptr;
}
