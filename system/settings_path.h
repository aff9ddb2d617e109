// Where the settings file of this run is: beside the executable first, as the
// program has always read it, then the places an installed copy can use.
#pragma once

#include <string>

inline constexpr const char* kSettingsFileName = "Ulkprog.ini";

// The directories searched, in order, each ending in the system's separator.
// An empty entry is skipped (no home directory, for instance). On Windows
// only the executable's own directory is filled in.
struct SettingsPlaces {
    std::string besideExecutable; // the executable's own directory
    std::string user;             // $XDG_CONFIG_HOME/ulkprog/, default ~/.config/ulkprog/
    std::string system;           // /etc/ulkprog/ (see SystemSettingsDirectory)
};

// The places for this process, from its executable and its environment.
SettingsPlaces CurrentSettingsPlaces();

// The settings file to read, or empty when none of the places has one (the
// built-in defaults then apply). A place has one when a directory entry of
// that name is there, whatever its kind: an unreadable one still wins and
// gives the defaults, just as a missing file would beside the executable.
//
// Beside the executable the name is also found in another letter case, as
// copied from a Windows machine ("ULKPROG.INI"); the exact name wins, and of
// several other spellings the one first in byte order. The user and system
// places take the exact name only. (On Windows the file system itself
// ignores letter case.)
std::string FindSettingsFile(const SettingsPlaces& places);

#ifndef _WIN32
// $XDG_CONFIG_HOME/ulkprog/ when that is an absolute path, else
// $HOME/.config/ulkprog/ (the password database's home when HOME is unset or
// empty), else empty.
std::string UserSettingsDirectory(const char* xdgConfigHome, const char* home);

// "/etc/ulkprog/" for an executable anywhere but in a "usr/bin" directory.
// An executable in ROOT/usr/bin/ (a package unpacked into ROOT, as dpkg --root
// or dpkg-deb -x do) reads ROOT/etc/ulkprog/, which is /etc/ulkprog/ for the
// installed package.
std::string SystemSettingsDirectory(const std::string& executableDirectory);
#endif
