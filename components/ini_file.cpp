/*
 * Forwards both reads to the one SettingsFile built from the path, so parsing and the fallback to
 * the default are decided there.
 */
#include "components/ini_file.h"

#include <utility>

TIniFile::TIniFile(std::string path) : file_(std::move(path)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    return file_.ReadString(section, key, defaultValue);
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double defaultValue) const {
    return file_.ReadFloat(section, key, defaultValue);
}
