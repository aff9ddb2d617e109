// Reader of a settings file ("Ulkprog.ini"), for the program (through
// TIniFile, components/ini_file.h) and the tools alike. The text's rules are
// those of shared/settings_text.h.
//
// The file
// - is read afresh on every call, only when it is a regular file (a link to
//   one is followed) of at most kMaxSettingsFileBytes; a missing, unreadable
//   or oversized file, a directory, FIFO or device gives the default, as a
//   missing key does. Nothing is ever written.
#pragma once

#include <cstddef>
#include <string>

class SettingsFile {
public:
    // Profile files are small; anything beyond this is not one.
    static constexpr std::size_t kMaxSettingsFileBytes = 4 * 1024 * 1024;

    explicit SettingsFile(std::string path);
    // Never throws and never blocks; every failure gives `defaultValue`.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // Text read with an empty default; empty or not convertible (by the
    // user's decimal separator, system/locale.h) gives the default.
    double ReadFloat(const std::string& section, const std::string& key, double defaultValue) const;
    // Why the file gives only defaults although its name exists (held open
    // without sharing, no permission to read, not a regular file, too
    // large), in a few words of UTF-8; empty when it reads or does not exist.
    std::string UnreadableReason() const;

private:
    std::string path_;
};
