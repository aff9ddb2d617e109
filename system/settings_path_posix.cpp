/*
 * Finds the settings file by looking for a directory entry of its name, without opening it.
 * CurrentSettingsPlaces fills the places from the executable's directory and the environment, and
 * FindSettingsFile takes the first place that has the name. Directory and name are simply joined,
 * so a directory that is not empty must end in a slash.
 */
#include "system/settings_path.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "system/exe_dir.h"

namespace {

bool EntryExists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so even a dangling link counts as an entry and holds its place.
    return ::lstat(path.c_str(), &st) == 0;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// The exact name, else the first in byte order of the names in dir that
// differ from it only in letter case; empty when there is none.
std::string FindIgnoringCase(const std::string& dir, std::string_view name) {
    if (EntryExists(dir + std::string(name))) return dir + std::string(name);
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) return std::string();
    std::string best;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view candidate(entry->d_name);
        // readdir promises no order, so the smallest name is kept: "ULKPROG.INI" beats
        // "Ulkprog.INI" because 'L' sorts before 'l'.
        if (EqualsIgnoringAsciiCase(candidate, name) && (best.empty() || candidate < best))
            best = std::string(candidate);
    }
    ::closedir(stream);
    return best.empty() ? std::string() : dir + best;
}

std::string HomeFromPasswordDatabase() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it names no limit; the fixed size serves then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return std::string();
    // pw_dir points into buffer, so the returned string must be a copy.
    return found->pw_dir;
}

std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

} // namespace

std::string UserSettingsDirectory(const char* xdgConfigHome, const char* home) {
    // The base directory rules ignore a relative XDG_CONFIG_HOME.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return WithSlash(xdgConfigHome) + "ulkprog/";
    std::string homeDir = (home != nullptr && home[0] != '\0') ? std::string(home) : HomeFromPasswordDatabase();
    if (homeDir.empty() || homeDir[0] != '/') return std::string();
    return WithSlash(homeDir) + ".config/ulkprog/";
}

std::string SystemSettingsDirectory(const std::string& executableDirectory) {
    constexpr std::string_view kUsrBin = "/usr/bin/";
    const std::string_view dir(executableDirectory);
    // "/opt/root/usr/bin/" loses its last 9 characters and gives "/opt/root/etc/ulkprog/";
    // "/usr/bin/" alone leaves nothing and gives "/etc/ulkprog/". The leading slash in kUsrBin
    // keeps "/myusr/bin/" from matching.
    if (dir.size() >= kUsrBin.size() && dir.substr(dir.size() - kUsrBin.size()) == kUsrBin)
        return std::string(dir.substr(0, dir.size() - kUsrBin.size())) + "/etc/ulkprog/";
    return "/etc/ulkprog/";
}

SettingsPlaces CurrentSettingsPlaces() {
    SettingsPlaces places;
    places.besideExecutable = ExecutableDirectory();
    places.user = UserSettingsDirectory(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    // Derived from besideExecutable, which must be filled in first.
    places.system = SystemSettingsDirectory(places.besideExecutable);
    return places;
}

std::string FindSettingsFile(const SettingsPlaces& places) {
    if (!places.besideExecutable.empty()) {
        std::string found = FindIgnoringCase(places.besideExecutable, kSettingsFileName);
        if (!found.empty()) return found;
    }
    for (const std::string* dir : {&places.user, &places.system}) {
        if (dir->empty()) continue;
        const std::string path = *dir + kSettingsFileName;
        if (EntryExists(path)) return path;
    }
    return std::string();
}
