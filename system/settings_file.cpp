// The settings file: its bytes read whole and bounded, its text judged by
// shared/settings_text.h.
#include "system/settings_file.h"

#include <optional>
#include <utility>

#include "shared/settings_text.h"
#include "system/locale.h"
#include "system/small_file.h"

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {}

std::string SettingsFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue) const {
    try {
        // Read afresh on every call, like the profile reader: nothing is cached.
        std::optional<std::string> bytes = ReadSmallRegularFile(path_, kMaxSettingsFileBytes);
        if (!bytes) return defaultValue;
        const SettingsText text = SettingsTextOf(std::move(*bytes));
        return FindSettingsValue(text, section, key).value_or(defaultValue);
    } catch (...) {
        return defaultValue; // no memory for the file's text
    }
}

std::string SettingsFile::UnreadableReason() const {
    std::string whyNot;
    if (!path_.empty()) ReadSmallRegularFile(path_, kMaxSettingsFileBytes, &whyNot);
    return whyNot;
}

double SettingsFile::ReadFloat(const std::string& section, const std::string& key, double defaultValue) const {
    const std::string text = ReadString(section, key, "");
    if (text.empty()) return defaultValue;
    return StrToFloatStrict(text, LocaleDecimalSeparator()).value_or(defaultValue);
}
