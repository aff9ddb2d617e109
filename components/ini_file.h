// TIniFile, the settings reader the form is written against: the settings
// file of the system layer (system/settings_file.h) under the toolkit's name.
// It follows the rules of the Windows profile reader underneath the
// toolkit's TIniFile (shared/settings_text.h), so that a file written for
// the program on Windows gives the same values here.
#pragma once

#include <cstddef>
#include <string>

#include "shared/settings_text.h"
#include "system/settings_file.h"

class TIniFile {
public:
    static constexpr std::size_t kMaxSettingsFileBytes = SettingsFile::kMaxSettingsFileBytes;
    static constexpr std::size_t kMaxValueBytes = kMaxSettingsValueBytes;

    explicit TIniFile(std::string path);
    // Never throws and never blocks; every failure gives `defaultValue`.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // Text read with an empty default; empty or not convertible gives the default.
    double ReadFloat(const std::string& section, const std::string& key, double defaultValue) const;

private:
    SettingsFile file_;
};
