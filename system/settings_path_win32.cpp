// On Windows the settings file lies beside the executable and nowhere else,
// as the program has always read it there; the file system ignores letter
// case in names, so "ULKPROG.INI" is found by the exact name too.
#include "system/settings_path.h"

#include <windows.h>

#include "system/exe_dir.h"
#include "system/wide_text.h"

SettingsPlaces CurrentSettingsPlaces() {
    SettingsPlaces places;
    places.besideExecutable = ExecutableDirectory();
    return places;
}

std::string FindSettingsFile(const SettingsPlaces& places) {
    for (const std::string* dir : {&places.besideExecutable, &places.user, &places.system}) {
        if (dir->empty()) continue;
        const std::string path = *dir + kSettingsFileName;
        // Any entry of that name holds the place, whatever its kind.
        if (GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES) return path;
    }
    return std::string();
}
